// A page recorded as a Windows metafile.
#include "platform/ui/wmf/wmf_page.h"

#include <QDir>
#include <QPainter>
#include <cmath>

#include "platform/core/output_file.h"
#include "platform/ui/wmf/wmf_paint_engine.h"

namespace norva {

namespace {

// A point is 1/72 inch, so at 1440 units per inch 595 points become 11900 units. A fraction rounds
// to the nearest unit, halves away from zero.
int toUnits(double points, int unitsPerInch) {
    return static_cast<int>(std::lround(points * unitsPerInch / 72.0));
}

}  // namespace

WmfPage::WmfPage(const QPageLayout& layout, int unitsPerInch)
    : unitsPerInch_(unitsPerInch), engine_(std::make_unique<WmfPaintEngine>(this)) {
    const QRectF full = layout.fullRectPoints();
    const QRectF paint = layout.paintRectPoints();
    // The sheet includes the margins and the paintable area does not; `metric()` reports the
    // latter, so painters lay out inside the margins.
    sheet_ = QSize(toUnits(full.width(), unitsPerInch), toUnits(full.height(), unitsPerInch));
    origin_ = QPoint(toUnits(paint.left(), unitsPerInch), toUnits(paint.top(), unitsPerInch));
    paintable_ = QSize(toUnits(paint.width(), unitsPerInch), toUnits(paint.height(), unitsPerInch));
    wmf::Recorder& recorder = engine_->recorder();
    recorder.setWindow(QPoint(0, 0), sheet_);
    // White paper over the whole sheet: readers that fit the picture to what it draws then
    // keep the page's size and margins.
    recorder.selectPen(wmf::Pen{5, 0, 0});
    recorder.selectBrush(wmf::Brush{0, 0xFFFFFF});
    recorder.rectangle(QRect(QPoint(0, 0), sheet_));
}

// Defined here because the header only forward-declares `WmfPaintEngine`, and `unique_ptr` needs
// the complete type to delete it.
WmfPage::~WmfPage() = default;

QPaintEngine* WmfPage::paintEngine() const { return engine_.get(); }

QByteArray WmfPage::data() const {
    return engine_->recorder().metafile(QRect(QPoint(0, 0), sheet_), unitsPerInch_);
}

bool WmfPage::save(const QString& fileName, QString* error) const {
    // An empty string from `writeWholeFile` means success; `error` is then left as it was.
    const QString failure = writeWholeFile(fileName, data());
    if (!failure.isEmpty() && error) *error = failure;
    return failure.isEmpty();
}

int WmfPage::metric(PaintDeviceMetric metric) const {
    switch (metric) {
        case PdmWidth:
            return paintable_.width();
        case PdmHeight:
            return paintable_.height();
        case PdmWidthMM:
            // Units to millimetres through inches: 14400 units at 1440 per inch are 10 inches,
            // hence 254 mm.
            return static_cast<int>(std::lround(paintable_.width() * 25.4 / unitsPerInch_));
        case PdmHeightMM:
            return static_cast<int>(std::lround(paintable_.height() * 25.4 / unitsPerInch_));
        case PdmNumColors:
            return 0xFFFFFF;
        case PdmDepth:
            return 24;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return unitsPerInch_;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            // Qt expects this ratio as a fixed-point integer, scaled by
            // `devicePixelRatioFScale()`; returning the bare scale means a ratio of 1.
            return static_cast<int>(devicePixelRatioFScale());
        default:
            return QPaintDevice::metric(metric);
    }
}

// With `pages` zero or negative the loop is skipped and the list is empty.
QStringList saveWmfPages(const QPageLayout& layout, int pages,
                         const std::function<void(QPainter&, int page)>& draw,
                         const QString& folder, QString* error) {
    QStringList files;
    for (int page = 1; page <= pages; ++page) {
        WmfPage image(layout);
        {
            // The inner block destroys the painter, ending the painting, before `save` reads the
            // records and before `image` goes away.
            QPainter painter(&image);
            draw(painter, page);
        }
        // Zero padding to four digits keeps names in page order up to 9999: page 12 gives
        // page0012.wmf.
        const QString file =
            QDir(folder).filePath(QStringLiteral("page%1.wmf").arg(page, 4, 10, QLatin1Char('0')));
        // Pages saved before the failure stay on disk and in the returned list, so a short list
        // signals it even when `error` is null.
        if (!image.save(file, error)) return files;
        files << file;
    }
    return files;
}

}  // namespace norva
