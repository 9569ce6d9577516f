// The pages of a printed report, each recorded as the list of what is drawn on it (texts, lines,
// boxes, images) in thousandths of an inch, so that every output — the preview, a printer, a PDF
// file, page images — replays the same drawing on its own painter.
#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPicture>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/ui/export.h"
#include "platform/ui/report/report_layout.h"

class QPainter;

namespace norva::report {

struct TextLayouts;

/// One drawing operation of a page.
struct NORVA_UI_API PageOp {
    enum class Kind : quint8 { Text, Line, Box, Image };
    Kind kind = Kind::Text;
    int font = 0;   ///< index into the document's fonts (texts)
    int flags = 0;  ///< Qt alignment and text flags (texts)
    QRect rect;     ///< a line runs from its top-left to its bottom-right corner
    QString text;
    int image = -1;  ///< index into the document's images
    int width = 0;   ///< pen width of lines and boxes
};

/// A font of the document, resolved.
struct NORVA_UI_API DocumentFont {
    ReportFont font;
    /// The font to draw with on a painter whose unit is a thousandth of an inch.
    QFont qfont() const;
    QColor color() const;
};

class NORVA_UI_API ReportDocument {
public:
    /// The size of a page as printed, in thousandths of an inch (landscape already turned).
    QSize pageSize() const { return pageSize_; }
    bool landscape() const { return landscape_; }
    int pageCount() const { return static_cast<int>(pages_.size()); }
    bool isEmpty() const { return pages_.empty(); }

    /// Draws page `page` (0-based) into `target` on the painter (in the painter's coordinates).
    void paintPage(int page, QPainter& painter, const QRectF& target) const;
    /// The page as a recorded picture, in points (a seventy-second of an inch).
    QPicture picture(int page) const;
    /// The page's drawing as recorded, without drawing it: the page size, then each operation
    /// with its place, text, font (typeface, size, style, colour), flags, image size and pen
    /// width, in a QDataStream. Far cheaper than a picture, which lays out every text.
    QByteArray record(int page) const;
    /// The page as an image at `dpi` dots per inch, on white.
    QImage image(int page, int dpi) const;
    /// The texts drawn on a page, in drawing order.
    QStringList texts(int page) const;

    const std::vector<PageOp>& ops(int page) const { return pages_.at(static_cast<size_t>(page)); }
    const std::vector<DocumentFont>& fonts() const { return fonts_; }
    const std::vector<QImage>& images() const { return images_; }

private:
    friend class ReportWriter;
    QSize pageSize_;
    bool landscape_ = false;
    std::vector<std::vector<PageOp>> pages_;
    std::vector<DocumentFont> fonts_;
    std::vector<QImage> images_;
    /// The texts as laid out for each kind of output, kept for the next time the same text
    /// is drawn in the same font and box: most of a report's texts repeat from page to page.
    mutable std::shared_ptr<TextLayouts> layouts_;
};

}  // namespace norva::report
