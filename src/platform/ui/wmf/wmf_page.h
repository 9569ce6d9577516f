// A page as a Windows metafile: a paint device whose drawing (text, lines, rectangles, polygons,
// ellipses, paths and images) is recorded as metafile records and saved as a placeable ".wmf".
#pragma once

#include <QByteArray>
#include <QPageLayout>
#include <QPaintDevice>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "platform/ui/export.h"

class QPainter;

namespace norva {

class WmfPaintEngine;

/// One page. The painter's origin is the top left of the page's paintable area (inside the
/// margins), as on a printer; the metafile covers the whole sheet. Painting can begin and end
/// more than once; the records add up. Text is stored as text, so that any reader shows it with
/// its own fonts: in Windows-1252, or in 1250, 1251 or 1253 with the font's charset saying so
/// where that code page holds the letters (a letter none holds becomes '?'). A clip the painter
/// sets (text drawn into a box it does not fit) is recorded as its bounding rectangle.
class NORVA_UI_API WmfPage : public QPaintDevice {
public:
    /// A page of the layout's size, in `unitsPerInch` logical units (1440: twips).
    explicit WmfPage(const QPageLayout& layout, int unitsPerInch = 1440);
    ~WmfPage() override;
    WmfPage(const WmfPage&) = delete;
    WmfPage& operator=(const WmfPage&) = delete;

    QPaintEngine* paintEngine() const override;

    /// The complete metafile: placeable header, metafile header, the records, end of file.
    QByteArray data() const;
    /// Writes the metafile whole or not at all (OutputFile); false with `error` filled (the
    /// message) when the file cannot be written.
    bool save(const QString& fileName, QString* error = nullptr) const;

    int unitsPerInch() const { return unitsPerInch_; }
    /// Size of the whole sheet in logical units.
    QSize sheetSize() const { return sheet_; }
    /// Offset of the painter's origin from the sheet's top left, in logical units.
    QPoint origin() const { return origin_; }

protected:
    int metric(PaintDeviceMetric metric) const override;

private:
    int unitsPerInch_;
    QSize sheet_;
    QPoint origin_;
    QSize paintable_;
    std::unique_ptr<WmfPaintEngine> engine_;
};

/// Draws `pages` pages of the layout, each on a metafile of its own, and saves them in `folder`
/// as page0001.wmf, page0002.wmf... Returns the files in page order; stops at the first file
/// that cannot be written, with `error` set.
NORVA_UI_API QStringList saveWmfPages(const QPageLayout& layout, int pages,
                                      const std::function<void(QPainter&, int page)>& draw,
                                      const QString& folder, QString* error = nullptr);

}  // namespace norva
