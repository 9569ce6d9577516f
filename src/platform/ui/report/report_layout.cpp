// The report description's builder calls.
#include "platform/ui/report/report_layout.h"

namespace norva::report {

// Builds the description of a report: a font takes what it leaves open from a base font, and a
// band collects items through calls that each append one and return it for chained settings such
// as right() or bold(). Items and detail bands live in vectors, so a returned reference holds only
// until the next one is added to the same vector.
ReportFont ReportFont::over(const ReportFont& base) const {
    ReportFont f = base;
    if (!typeface.isEmpty()) f.typeface = typeface;
    if (size > 0) f.size = size;
    if (style >= 0) f.style = style;
    // 0 is black, a real colour, so only a negative value counts as open; a size of 0, by
    // contrast, does.
    if (color >= 0) f.color = color;
    return f;
}

namespace {

ReportItem& push(ReportBand& band, ItemKind kind, const QRect& at) {
    ReportItem item;
    item.kind = kind;
    item.at = at;
    band.items.push_back(std::move(item));
    return band.items.back();
}

}  // namespace

ReportItem& ReportBand::text(const QRect& at, const QString& words) {
    ReportItem& item = push(*this, ItemKind::Text, at);
    item.text = words;
    return item;
}

ReportItem& ReportBand::field(const QRect& at, const QString& picture,
                              std::function<QVariant()> value) {
    ReportItem& item = push(*this, ItemKind::Field, at);
    item.picture = picture;
    item.value = std::move(value);
    return item;
}

ReportItem& ReportBand::line(const QPoint& from, const QPoint& to, int width) {
    // The points become two corners of the rectangle, which keeps the line's direction. QRect
    // includes its end point, so x 0 to x 100 has a width of 101.
    ReportItem& item = push(*this, ItemKind::Line, QRect(from, to));
    item.lineWidth = width;
    return item;
}

ReportItem& ReportBand::box(const QRect& at, int width) {
    ReportItem& item = push(*this, ItemKind::Box, at);
    item.lineWidth = width;
    return item;
}

ReportItem& ReportBand::image(const QRect& at, const QString& file) {
    ReportItem& item = push(*this, ItemKind::Image, at);
    item.imageFile = file;
    return item;
}

ReportItem& ReportBand::pageCounter(const QRect& at, const QString& picture) {
    ReportItem& item = push(*this, ItemKind::PageCounter, at);
    item.picture = picture;
    return item;
}

ReportItem* ReportBand::find(const QString& n) {
    for (ReportItem& item : items)
        if (!item.name.isEmpty() && item.name.compare(n, Qt::CaseInsensitive) == 0) return &item;
    return nullptr;
}

ReportBand& ReportLayout::detail(const QString& n, int height) {
    ReportBand band;
    band.name = n;
    band.height = height;
    details.push_back(std::move(band));
    return details.back();
}

// Header and footer are tried before the details, and among details of one name the first wins.
const ReportBand* ReportLayout::band(const QString& n) const {
    if (header.name.compare(n, Qt::CaseInsensitive) == 0 && !n.isEmpty()) return &header;
    if (footer.name.compare(n, Qt::CaseInsensitive) == 0 && !n.isEmpty()) return &footer;
    for (const ReportBand& b : details)
        if (b.name.compare(n, Qt::CaseInsensitive) == 0) return &b;
    return nullptr;
}

ReportBand* ReportLayout::band(const QString& n) {
    // as_const selects the const overload; without it this would call itself endlessly.
    return const_cast<ReportBand*>(std::as_const(*this).band(n));
}

}  // namespace norva::report
