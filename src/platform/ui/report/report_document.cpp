// Replaying a page's drawing on a painter.
#include "platform/ui/report/report_document.h"

#include <QDataStream>
#include <QFontMetricsF>
#include <QIODevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>
#include <cmath>
#include <unordered_map>

namespace norva::report {

namespace {
// Replays the recorded drawing operations of a report page on a painter, and derives from them a
// picture, an image, a byte record or the list of texts. Positions and sizes are in thousandths of
// an inch; paintPage() scales them to whatever target it is given, and picture() and image() both
// draw through it. Operations refer to fonts and images by index into the document's tables.
// Laid-out texts are kept in a cache shared by successive paints, so painting a page again does
// not shape its text anew.
constexpr double kUnitsPerPoint = 1000.0 / 72.0;
}

/// A text laid out in its font on one kind of device, as QPainter::drawText(rect, flags, text)
/// lays it out: drawing it again costs no new shaping.
struct ShapedText {
    QTextLayout layout;
    qreal width = 0;   ///< the widest line
    qreal height = 0;  ///< all lines, with the font's leading between them
};

// Entries are added by shaped() and stay as long as the cache does. They are held by pointer
// because a QTextLayout cannot be copied.
struct TextLayouts {
    std::unordered_map<QString, std::unique_ptr<ShapedText>> byKey;
};

namespace {

// Returns the layout for a text, making it on first use. The key joins the paint engine's type,
// font index, flags and text: engine 1, font 0, flags 129 and "Total" give "1:0:129:Total". The
// font index stands for the font itself, so a cache fits only one font table.
const ShapedText& shaped(TextLayouts& cache, const PageOp& op, const QFont& font,
                         QPainter& painter) {
    const bool wrap = op.flags & Qt::TextWordWrap;
    const int engine = painter.paintEngine() ? int(painter.paintEngine()->type()) : -1;
    QString key = QString::number(engine) + QLatin1Char(':') + QString::number(op.font) +
                  QLatin1Char(':') + QString::number(op.flags) + QLatin1Char(':');
    // The box's width decides where wrapped lines break, and its height how many are laid out.
    if (wrap)
        key += QString::number(op.rect.width()) + QLatin1Char('x') +
               QString::number(op.rect.height()) + QLatin1Char(':');
    key += op.text;
    // The lookup inserts an empty pointer for a new key; the code below fills it through this
    // reference.
    std::unique_ptr<ShapedText>& known = cache.byKey[key];
    if (known) return *known;
    known = std::make_unique<ShapedText>();
    ShapedText& s = *known;
    QString text = op.text;
    // The line separator makes the layout start a new line, so "A\nB" gives two lines although
    // wrapping is off.
    if (!wrap) text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    s.layout.setText(text);
    s.layout.setFont(QFont(font, painter.device()));
    QTextOption option(Qt::AlignLeft);
    option.setWrapMode(wrap ? QTextOption::WordWrap : QTextOption::ManualWrap);
    // Makes naturalTextWidth() count trailing spaces, which then take part in the test for
    // clipping.
    if (!wrap) option.setFlags(QTextOption::IncludeTrailingSpaces);
    s.layout.setTextOption(option);
    // Keeps the shaping results after endLayout(), which is what makes drawing the layout again
    // cheap.
    s.layout.setCacheEnabled(true);
    const QFontMetricsF metrics(s.layout.font(), painter.device());
    // Unwrapped text gets a line width far beyond a page, so only its separators break it.
    const qreal lineWidth = wrap ? qMax<qreal>(0, op.rect.width()) : qreal(0x01000000);
    s.layout.beginLayout();
    for (;;) {
        QTextLine line = s.layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(lineWidth);
        s.height = std::ceil(s.height + metrics.leading());
        line.setPosition(QPointF(0, s.height));
        s.height += line.height();
        s.width = qMax(s.width, line.naturalTextWidth());
        // Lines below the box are not drawn.
        if (s.height >= op.rect.height()) break;
    }
    s.layout.endLayout();
    return s;
}

/// Draws a text op as drawText(rect, flags, text) would: aligned in its box, clipped to it when
/// it does not fit.
void drawText(TextLayouts& cache, const PageOp& op, const QFont& font, QPainter& painter) {
    const ShapedText& s = shaped(cache, op, font, painter);
    const QRectF r(op.rect);
    qreal yoff = 0;
    // Without either flag the text starts at the top. Text higher than its box gets a negative
    // offset: 26 units centred in 20 start at -3 and lose 3 at each end to the clip.
    if (op.flags & Qt::AlignBottom)
        yoff = r.height() - s.height;
    else if (op.flags & Qt::AlignVCenter)
        yoff = (r.height() - s.height) / 2;
    const bool clip = s.height > r.height() || s.width > r.width();
    if (clip) {
        painter.save();
        // Intersecting keeps a clip the caller has already set on the painter; the restore below
        // brings it back unchanged.
        painter.setClipRect(r, Qt::IntersectClip);
    }
    for (int i = 0; i < s.layout.lineCount(); ++i) {
        const QTextLine line = s.layout.lineAt(i);
        // Each line is aligned by its own width: in a box 500 wide, a line of 200 starts at 300
        // when right-aligned and at 150 when centred.
        const qreal advance = line.horizontalAdvance();
        qreal xoff = 0;
        if (op.flags & Qt::AlignRight)
            xoff = r.width() - advance;
        else if (op.flags & Qt::AlignHCenter)
            xoff = (r.width() - advance) / 2;
        // The line adds the position it got in the layout, so only the offset of the whole text is
        // passed.
        line.draw(&painter, QPointF(r.x() + xoff, r.y() + yoff));
    }
    if (clip) painter.restore();
}

}  // namespace

QFont DocumentFont::qfont() const {
    // The pixel size is in page units: 10 points become 139, and a size of zero or less counts as
    // 8 points, or 111.
    QFont f(font.typeface.isEmpty() ? QStringLiteral("Arial") : font.typeface);
    // The painter's unit is a thousandth of an inch: a point is 1000/72 of them.
    f.setPixelSize(std::max(1, qRound((font.size > 0 ? font.size : 8) * kUnitsPerPoint)));
    const int style = std::max(0, font.style);
    // The low twelve bits of the style hold the weight: 700 is bold, 300 light, and both 400 and 0
    // normal. A negative style counts as 0.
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
    // A negative colour is drawn black. 0x00FF8000 gives red 0, green 128 and blue 255.
    const long c = font.color < 0 ? 0 : font.color;
    // The runtime's colours are 0x00BBGGRR.
    return QColor(static_cast<int>(c & 0xff), static_cast<int>((c >> 8) & 0xff),
                  static_cast<int>((c >> 16) & 0xff));
}

// Draws one page, counted from 0, into `target` in the painter's own coordinates. A page out of
// range draws nothing, and the painter gets its state back at the end.
void ReportDocument::paintPage(int page, QPainter& painter, const QRectF& target) const {
    if (page < 0 || page >= pageCount()) return;
    painter.save();
    painter.translate(target.topLeft());
    // From here on the operations use page units: a page 8500 wide on a target of 850 has a scale
    // of 0.1. The two directions are scaled separately, so a target of other proportions stretches
    // the page.
    painter.scale(target.width() / pageSize_.width(), target.height() / pageSize_.height());
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (!layouts_) layouts_ = std::make_shared<TextLayouts>();
    // Built once per paint, in the order of `fonts_`, so one index serves both tables.
    std::vector<QFont> qfonts;
    qfonts.reserve(fonts_.size());
    for (const DocumentFont& f : fonts_) qfonts.push_back(f.qfont());
    int currentFont = -1;
    for (const PageOp& op : pages_[static_cast<size_t>(page)]) {
        switch (op.kind) {
            case PageOp::Kind::Text:
                // Font and pen are set only when the font changes. The index is used unchecked, so
                // each text operation must name an entry of `fonts_`.
                if (op.font != currentFont) {
                    currentFont = op.font;
                    painter.setFont(qfonts[static_cast<size_t>(op.font)]);
                    painter.setPen(fonts_[static_cast<size_t>(op.font)].color());
                }
                drawText(*layouts_, op, qfonts[static_cast<size_t>(op.font)], painter);
                break;
            case PageOp::Kind::Line:
                painter.setPen(QPen(Qt::black, op.width));
                painter.drawLine(op.rect.topLeft(), op.rect.bottomRight());
                // The pen is now the line's black one. Forgetting the current font makes the next
                // text set its own colour again.
                currentFont = -1;
                break;
            case PageOp::Kind::Box:
                painter.setPen(QPen(Qt::black, op.width));
                // A box is an outline only, so what was drawn under it stays visible.
                painter.setBrush(Qt::NoBrush);
                painter.drawRect(op.rect);
                currentFont = -1;
                break;
            case PageOp::Kind::Image:
                // An operation whose image is not in the table is passed over.
                if (op.image >= 0 && op.image < static_cast<int>(images_.size())) {
                    const QImage& img = images_[static_cast<size_t>(op.image)];
                    // Kept in proportion inside its box.
                    const QSize fitted = img.size().scaled(op.rect.size(), Qt::KeepAspectRatio);
                    // An image of 400 x 200 in a box of 300 x 300 is drawn at 300 x 150, against
                    // the box's top left corner.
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
    // The picture is measured in points: a page of 8500 x 11000 units becomes 612 x 792.
    const QSizeF points(pageSize_.width() / kUnitsPerPoint, pageSize_.height() / kUnitsPerPoint);
    paintPage(page, painter, QRectF(QPointF(0, 0), points));
    // Ends the recording before the picture is handed out.
    painter.end();
    return picture;
}

// Writes the page's operations as bytes that can be compared; a page out of range gives an empty
// array. Texts carry their font's properties instead of its index, so renumbering the fonts does
// not change the record.
QByteArray ReportDocument::record(int page) const {
    QByteArray bytes;
    if (page < 0 || page >= pageCount()) return bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    // Fixes the stream format, so a newer Qt writes the same bytes. The casts to sized integers do
    // the same for types whose size differs between platforms.
    out.setVersion(QDataStream::Qt_6_0);
    const std::vector<PageOp>& ops = pages_[static_cast<size_t>(page)];
    // The page number is written counting from 1, while `page` counts from 0.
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
                // Only the image's size in pixels is written, so two images of equal size leave
                // the same record. A missing one is written as an invalid size.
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
    // At 96 dpi a page of 8500 x 11000 units gives 816 x 1056 pixels.
    const QSize size(qRound(pageSize_.width() * dpi / 1000.0),
                     qRound(pageSize_.height() * dpi / 1000.0));
    QImage img(size, QImage::Format_RGB32);
    // A new QImage holds undefined pixels. A page out of range therefore comes back as a blank
    // white sheet.
    img.fill(Qt::white);
    // Qt wants dots per metre, and an inch is 0.0254 m: 96 dpi gives 3780.
    img.setDotsPerMeterX(qRound(dpi / 0.0254));
    img.setDotsPerMeterY(qRound(dpi / 0.0254));
    QPainter painter(&img);
    paintPage(page, painter, QRectF(QPointF(0, 0), QSizeF(size)));
    painter.end();
    return img;
}

// Texts come in drawing order and whole, even where painting would clip them to their box.
QStringList ReportDocument::texts(int page) const {
    QStringList out;
    if (page < 0 || page >= pageCount()) return out;
    for (const PageOp& op : pages_[static_cast<size_t>(page)])
        if (op.kind == PageOp::Kind::Text) out << op.text;
    return out;
}

}  // namespace norva::report
