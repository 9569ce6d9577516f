// Bands into pages: fields read when their band prints, header and footer on every page.
#include "platform/ui/report/report_writer.h"

#include <QFileInfo>

#include "platform/core/picture.h"

namespace norva::report {

namespace {

/// Whether a field's value is to be formatted as a number.
bool numeric(const QVariant& v) {
    // The type decides, not the content: a text such as "0012" is formatted as text and keeps its
    // zeros for the picture to handle. An empty value also counts as text.
    switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Double:
        case QMetaType::Float:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::UChar:
        case QMetaType::Char:
        case QMetaType::Long:
        case QMetaType::ULong:
            return true;
        default:
            return false;
    }
}

int textFlags(const ReportItem& item) {
    // Only the horizontal part of the item's alignment counts, left when there is none. The
    // vertical place follows from wrapping: wrapped text starts at the top of its box, a single
    // line is centred in it.
    int flags = static_cast<int>(item.alignment & Qt::AlignHorizontal_Mask);
    if (flags == 0) flags = Qt::AlignLeft;
    return item.wrap ? flags | Qt::AlignTop | Qt::TextWordWrap
                     : flags | Qt::AlignVCenter | Qt::TextSingleLine;
}

}  // namespace

ReportWriter::ReportWriter(const ReportLayout& layout) : layout_(layout) {
    doc_.pageSize_ = layout.paper;
}

void ReportWriter::setLandscape(bool landscape) {
    doc_.landscape_ = landscape;
    // Worked out from the layout's paper rather than from the current size, so a second call does
    // not turn the page back. The document has one size for its pages and recorded items are not
    // moved, so call this before the first band prints.
    doc_.pageSize_ = landscape ? layout_.paper.transposed() : layout_.paper;
}

// What the font leaves open is filled in from the layout here, once. draw() then uses it in place
// of the item's own font, so a bold item loses its bold unless this font has it.
void ReportWriter::setFont(const ReportFont& font) { fontOverride_ = font.over(layout_.font); }

QRect ReportWriter::area() const {
    const QSize page = doc_.pageSize_;
    const int top = layout_.marginTop + layout_.header.height;
    const int bottom = page.height() - layout_.marginBottom - layout_.footer.height;
    // With letter paper, margins of 250, a header of 500 and a footer of 300, the area starts at
    // 750, ends at 10450 and is 8000 wide.
    return QRect(layout_.marginLeft, top, page.width() - layout_.marginLeft - layout_.marginRight,
                 bottom - top);
}

int ReportWriter::fontIndex(const ReportFont& font) {
    // Fonts are compared after they are resolved, so items that reach the same font by different
    // ways share one entry. Entries are only appended, which keeps the indexes in recorded
    // operations valid.
    for (size_t i = 0; i < doc_.fonts_.size(); ++i)
        if (doc_.fonts_[i].font == font) return static_cast<int>(i);
    doc_.fonts_.push_back({font});
    return static_cast<int>(doc_.fonts_.size()) - 1;
}

int ReportWriter::imageIndex(const QString& file) {
    const auto known = imageIndexes_.find(file);
    if (known != imageIndexes_.end()) return known->second;
    int index = -1;
    QImage img;
    if (!file.isEmpty() && QFileInfo(file).isFile() && img.load(file) && !img.isNull()) {
        doc_.images_.push_back(img);
        index = static_cast<int>(doc_.images_.size()) - 1;
    }
    // A failure is remembered too, as -1, so a missing file is not looked for again on each page.
    // A logo on fifty pages is loaded and stored once.
    imageIndexes_[file] = index;
    return index;
}

void ReportWriter::draw(const ReportBand& band, int top, const std::vector<QVariant>* values) {
    // This refers to the last page's list, so a field's value must not print through this writer:
    // a new page could move the lists.
    std::vector<PageOp>& ops = doc_.pages_.back();
    const QPoint origin(layout_.marginLeft, top);
    for (size_t i = 0; i < band.items.size(); ++i) {
        const ReportItem& item = band.items[i];
        PageOp op;
        op.rect = item.at.translated(origin);
        switch (item.kind) {
            case ItemKind::Text:
            case ItemKind::Field:
            case ItemKind::PageCounter: {
                QString text;
                if (item.kind == ItemKind::Text) {
                    text = item.text;
                } else if (item.kind == ItemKind::PageCounter) {
                    text = format(page_, item.picture);
                } else {
                    // Kept values match the items by position and win over reading the field
                    // again. A field with no function gives an empty value.
                    const QVariant v = values && i < values->size() ? (*values)[i]
                                       : item.value                 ? item.value()
                                                                    : QVariant();
                    text = item.picture.isEmpty() ? v.toString()
                           : numeric(v)           ? format(v.toDouble(), item.picture)
                                                  : format(v.toString(), item.picture);
                }
                // Padding left by the picture would shift right-aligned and centred texts, so it
                // goes. A text that ends up blank records nothing.
                text = text.trimmed();
                if (text.isEmpty()) continue;
                op.kind = PageOp::Kind::Text;
                op.text = text;
                op.flags = textFlags(item);
                op.font = fontIndex(fontOverride_ ? *fontOverride_ : item.font.over(layout_.font));
                break;
            }
            case ItemKind::Line:
                op.kind = PageOp::Kind::Line;
                op.width = item.lineWidth;
                break;
            case ItemKind::Box:
                op.kind = PageOp::Kind::Box;
                op.width = item.lineWidth;
                break;
            case ItemKind::Image:
                op.kind = PageOp::Kind::Image;
                op.image = imageIndex(item.imageFile);
                if (op.image < 0) continue;
                break;
        }
        ops.push_back(std::move(op));
    }
}

void ReportWriter::openPage() {
    doc_.pages_.emplace_back();
    // Counted before the header is drawn, so a page counter there shows this page's number.
    ++page_;
    pageOpen_ = true;
    bandsOnPage_ = 0;
    draw(layout_.header, layout_.marginTop);
    y_ = area().top();
    // The continuation band takes up room but is not counted in bandsOnPage_, so a page holding
    // only it and the header still counts as empty.
    if (continuation_) {
        draw(*continuation_, y_);
        y_ += continuation_->height;
    }
}

void ReportWriter::keepFooterValues() {
    // The footer is drawn only when a later band, a break or the end closes the page, and by then
    // the caller's data may have moved on. So its fields are read after each detail band, one slot
    // per item.
    footerValues_.assign(layout_.footer.items.size(), QVariant());
    for (size_t i = 0; i < layout_.footer.items.size(); ++i) {
        const ReportItem& item = layout_.footer.items[i];
        if (item.kind == ItemKind::Field && item.value) footerValues_[i] = item.value();
    }
}

void ReportWriter::closePage() {
    if (!pageOpen_) return;
    // A page without detail bands has no values of its own, so its footer fields are read now
    // instead of showing those kept from an earlier page.
    draw(layout_.footer, doc_.pageSize_.height() - layout_.marginBottom - layout_.footer.height,
         bandsOnPage_ > 0 ? &footerValues_ : nullptr);
    pageOpen_ = false;
}

void ReportWriter::print(const QString& band, int keepWith) {
    if (const ReportBand* b = layout_.band(band)) print(*b, keepWith);
}

void ReportWriter::print(const ReportBand& band, int keepWith) {
    if (!pageOpen_) openPage();
    // A band taller than the page's area still goes on a page of its own.
    if (bandsOnPage_ > 0 && y_ + band.height + keepWith > area().bottom() + 1) {
        // QRect's bottom is the last unit inside, hence the one added. With an area ending at
        // 10450, a band of 300 at 10000 fits with a keepWith of 150 and moves on with 200.
        closePage();
        openPage();
    }
    draw(band, y_);
    y_ += band.height;
    ++bandsOnPage_;
    keepFooterValues();
}

void ReportWriter::pageBreak() {
    // Only closes the page; the next band opens another, so a break at the end of a report leaves
    // no blank page.
    if (pageOpen_ && bandsOnPage_ > 0) closePage();
}

ReportDocument ReportWriter::finish() {
    closePage();
    ReportDocument done = std::move(doc_);
    doc_ = ReportDocument();
    doc_.pageSize_ = done.pageSize_;
    doc_.landscape_ = done.landscape_;
    page_ = 0;
    // The indexes pointed into the images just handed over, so keeping them would give wrong
    // images in the next document. Page size, orientation, font override and continuation band
    // stay for it.
    imageIndexes_.clear();
    return done;
}

}  // namespace norva::report
