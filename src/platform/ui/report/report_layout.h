// A report described as data: the page (paper, margins, orientation), the default font, the page
// header and footer bands and the detail bands, each a list of items (texts, fields with their
// pictures, lines, boxes, an image, the page counter) placed in thousandths of an inch.
#pragma once

#include <QRect>
#include <QSize>
#include <QString>
#include <QVariant>
#include <functional>
#include <vector>

#include "platform/ui/export.h"

namespace norva::report {

/// The runtime's font style: the weight (400 regular, 700 bold) plus these flags.
namespace fontstyle {
constexpr int Regular = 400;
constexpr int Bold = 700;
constexpr int Italic = 0x1000;
constexpr int Underline = 0x2000;
constexpr int Strikeout = 0x4000;
}  // namespace fontstyle

/// A font as the runtime gives it: typeface, size in points, style and colour (0x00BBGGRR). An
/// empty typeface, a size of 0, a style or colour of -1 take the report's.
struct NORVA_UI_API ReportFont {
    QString typeface;
    double size = 0;
    int style = -1;
    long color = -1;
    /// This font with what it leaves open taken from `base`.
    ReportFont over(const ReportFont& base) const;
    bool operator==(const ReportFont& other) const = default;
};

enum class ItemKind { Text, Field, Line, Box, Image, PageCounter };

/// One item of a band; `at` is its place within the band, in thousandths of an inch.
struct NORVA_UI_API ReportItem {
    ItemKind kind = ItemKind::Text;
    QString name;  ///< "?LOGO", "?OCP:NRO_OC"; may be empty
    QRect at;
    QString text;     ///< a text's words
    QString picture;  ///< a field's picture ("@s40", "@n15.2b", "@d6.", "@pPagina <<<#p")
    /// A field's value when the band prints: a number (formatted as one), or a text.
    std::function<QVariant()> value;
    Qt::Alignment alignment = Qt::AlignLeft;
    ReportFont font;
    bool wrap = false;   ///< a text or field over several lines of its box
    int lineWidth = 10;  ///< lines and boxes
    QString imageFile;   ///< an image's file (drawn when it exists)

    ReportItem& right() {
        alignment = Qt::AlignRight;
        return *this;
    }
    ReportItem& centered() {
        alignment = Qt::AlignHCenter;
        return *this;
    }
    ReportItem& bold() {
        font.style = fontstyle::Bold;
        return *this;
    }
    ReportItem& sized(double points) {
        font.size = points;
        return *this;
    }
    ReportItem& wrapping() {
        wrap = true;
        return *this;
    }
    ReportItem& named(const QString& n) {
        name = n;
        return *this;
    }
};

/// A band: its height and items.
struct NORVA_UI_API ReportBand {
    QString name;  ///< "?RPT:DETAIL", "?RPT:FOOTER"
    int height = 0;
    std::vector<ReportItem> items;

    ReportItem& text(const QRect& at, const QString& words);
    ReportItem& field(const QRect& at, const QString& picture, std::function<QVariant()> value);
    ReportItem& line(const QPoint& from, const QPoint& to, int width = 10);
    ReportItem& box(const QRect& at, int width = 10);
    ReportItem& image(const QRect& at, const QString& file);
    ReportItem& pageCounter(const QRect& at, const QString& picture);
    /// The item of a name, or null.
    ReportItem* find(const QString& name);
};

/// A whole report.
struct NORVA_UI_API ReportLayout {
    QString name;
    QSize paper{8500, 11000};  ///< portrait size, thousandths of an inch (letter)
    int marginLeft = 250, marginTop = 250, marginRight = 250, marginBottom = 250;
    ReportFont font{QStringLiteral("Arial"), 8, fontstyle::Regular, 0};
    ReportBand header;  ///< printed at the top of every page
    ReportBand footer;  ///< printed at the bottom of every page
    std::vector<ReportBand> details;

    ReportBand& detail(const QString& name, int height);
    const ReportBand* band(const QString& name) const;
    ReportBand* band(const QString& name);
};

}  // namespace norva::report
