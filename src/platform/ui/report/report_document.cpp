// Replaying a page's drawing on a painter.
#include "platform/ui/report/report_document.h"

#include <QDataStream>
#include <QIODevice>
#include <QPainter>

namespace norva::report {

namespace {
constexpr double kUnitsPerPoint = 1000.0 / 72.0;
}

QFont DocumentFont::qfont() const {
    QFont f(font.typeface.isEmpty() ? QStringLiteral("Arial") : font.typeface);
    // The painter's unit is a thousandth of an inch: a point is 1000/72 of them.
    f.setPixelSize(std::max(1, qRound((font.size > 0 ? font.size : 8) * kUnitsPerPoint)));
    const int style = std::max(0, font.style);
    const int weight = style & 0x0fff;
    f.setWeight(weight >= 600                ? QFont::Bold
                : weight > 0 && weight < 350 ? QFont::Light
                                             : QFont::Normal);
    f.setItalic(style & fontstyle::Italic);
    f.setUnderline(style & fontstyle::Underline);
    f.setStrikeOut(style & fontstyle::Strikeout);
    // Hinting moves glyphs to whole device pixels, which a scaled page does not have.
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

QColor DocumentFont::color() const {
    const long c = font.color < 0 ? 0 : font.color;
    // The runtime's colours are 0x00BBGGRR.
    return QColor(static_cast<int>(c & 0xff), static_cast<int>((c >> 8) & 0xff),
                  static_cast<int>((c >> 16) & 0xff));
}

void ReportDocument::paintPage(int page, QPainter& painter, const QRectF& target) const {
    if (page < 0 || page >= pageCount()) return;
    painter.save();
    painter.translate(target.topLeft());
    painter.scale(target.width() / pageSize_.width(), target.height() / pageSize_.height());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    std::vector<QFont> qfonts;
    qfonts.reserve(fonts_.size());
    for (const DocumentFont& f : fonts_) qfonts.push_back(f.qfont());
    int currentFont = -1;
    for (const PageOp& op : pages_[static_cast<size_t>(page)]) {
        switch (op.kind) {
            case PageOp::Kind::Text:
                if (op.font != currentFont) {
                    currentFont = op.font;
                    painter.setFont(qfonts[static_cast<size_t>(op.font)]);
                    painter.setPen(fonts_[static_cast<size_t>(op.font)].color());
                }
                painter.drawText(op.rect, op.flags, op.text);
                break;
            case PageOp::Kind::Line:
                painter.setPen(QPen(Qt::black, op.width));
                painter.drawLine(op.rect.topLeft(), op.rect.bottomRight());
                currentFont = -1;
                break;
            case PageOp::Kind::Box:
                painter.setPen(QPen(Qt::black, op.width));
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(op.rect);
                currentFont = -1;
                break;
            case PageOp::Kind::Image:
                if (op.image >= 0 && op.image < static_cast<int>(images_.size())) {
                    const QImage& img = images_[static_cast<size_t>(op.image)];
                    // Kept in proportion inside its box.
                    const QSize fitted = img.size().scaled(op.rect.size(), Qt::KeepAspectRatio);
                    painter.drawImage(QRect(op.rect.topLeft(), fitted), img);
                }
                break;
        }
    }
    painter.restore();
}

QPicture ReportDocument::picture(int page) const {
    QPicture picture;
    QPainter painter(&picture);
    const QSizeF points(pageSize_.width() / kUnitsPerPoint, pageSize_.height() / kUnitsPerPoint);
    paintPage(page, painter, QRectF(QPointF(0, 0), points));
    painter.end();
    return picture;
}

QByteArray ReportDocument::record(int page) const {
    QByteArray bytes;
    if (page < 0 || page >= pageCount()) return bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(QDataStream::Qt_6_0);
    const std::vector<PageOp>& ops = pages_[static_cast<size_t>(page)];
    out << QByteArray("NORVA-PAGE 1") << pageSize_ << landscape_ << qint32(page + 1)
        << quint32(ops.size());
    for (const PageOp& op : ops) {
        out << quint8(op.kind) << op.rect << qint32(op.width);
        switch (op.kind) {
            case PageOp::Kind::Text: {
                const ReportFont& f = fonts_[static_cast<size_t>(op.font)].font;
                out << op.text << f.typeface << f.size << qint32(f.style) << qint64(f.color)
                    << qint32(op.flags);
                break;
            }
            case PageOp::Kind::Image:
                out << (op.image >= 0 && op.image < static_cast<int>(images_.size())
                            ? images_[static_cast<size_t>(op.image)].size()
                            : QSize());
                break;
            case PageOp::Kind::Line:
            case PageOp::Kind::Box:
                break;
        }
    }
    return bytes;
}

QImage ReportDocument::image(int page, int dpi) const {
    const QSize size(qRound(pageSize_.width() * dpi / 1000.0),
                     qRound(pageSize_.height() * dpi / 1000.0));
    QImage img(size, QImage::Format_RGB32);
    img.fill(Qt::white);
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    QPainter painter(&img);
    paintPage(page, painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return img;
}

QStringList ReportDocument::texts(int page) const {
    QStringList out;
    if (page < 0 || page >= pageCount()) return out;
    for (const PageOp& op : pages_[static_cast<size_t>(page)])
        if (op.kind == PageOp::Kind::Text) out << op.text;
    return out;
}

}  // namespace norva::report
