// Maps a painter's pens, brushes, fonts and transform onto metafile records.
#include "platform/ui/wmf/wmf_paint_engine.h"

#include <QFontMetricsF>
#include <QPainterPath>
#include <QPixmap>
#include <QTextItem>
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/ui/wmf/wmf_page.h"

namespace norva {

namespace {

// Rounds to the nearest unit and limits the result to the signed 16-bit range that a metafile
// coordinate has, so 40000.0 becomes 32767 and -2.5 becomes -3. The limit comes before the cast
// because converting a double that the target type can't hold is undefined.
std::int16_t clampUnits(double v) {
    const double r = std::round(v);
    return static_cast<std::int16_t>(std::clamp(r, -32768.0, 32767.0));
}

// Packs red into the lowest byte, then green, then blue, so (255, 128, 0) gives 0x000080FF. The
// conversion to RGB comes first because the color may be held in another model such as HSV. Alpha
// is dropped.
wmf::ColorRef colorRef(const QColor& color) {
    const QColor c = color.toRgb();
    return static_cast<wmf::ColorRef>(c.red()) | (static_cast<wmf::ColorRef>(c.green()) << 8) |
           (static_cast<wmf::ColorRef>(c.blue()) << 16);
}

// Maps to the pen style numbers of GDI, where 5 draws nothing. Custom dash patterns share the
// default branch with solid lines.
std::uint16_t penStyle(Qt::PenStyle style) {
    switch (style) {
        case Qt::NoPen:
            return 5;
        case Qt::DashLine:
            return 1;
        case Qt::DotLine:
            return 2;
        case Qt::DashDotLine:
            return 3;
        case Qt::DashDotDotLine:
            return 4;
        default:
            return 0;
    }
}

// Joins the pitch in the low bits with the family in the high half: a serif font gives 0x12, a
// fixed-pitch one 0x31. Fixed pitch is tested first, so it wins over a serif or cursive hint.
std::uint8_t pitchAndFamily(const QFont& font) {
    constexpr std::uint8_t kVariable = 2, kFixed = 1;
    constexpr std::uint8_t kRoman = 0x10, kSwiss = 0x20, kModern = 0x30, kScript = 0x40;
    if (font.fixedPitch() || font.styleHint() == QFont::Monospace ||
        font.styleHint() == QFont::TypeWriter)
        return kFixed | kModern;
    switch (font.styleHint()) {
        case QFont::Serif:
            return kVariable | kRoman;
        case QFont::Cursive:
            return kVariable | kScript;
        default:
            return kVariable | kSwiss;
    }
}

}  // namespace

// The page is referenced and not owned. sheetTransform() and drawTextItem() read it while
// painting, so it has to outlive the engine's use.
WmfPaintEngine::WmfPaintEngine(WmfPage* page) : QPaintEngine(AllFeatures), page_(page) {}

// Puts the painter state back to Qt's defaults, because updateState() later brings only what has
// changed. The recorder is left alone, so several paintings on one page add to the same list of
// records.
bool WmfPaintEngine::begin(QPaintDevice*) {
    pen_ = QPen();
    brush_ = QBrush();
    transform_ = sheetTransform();
    clip_.reset();
    setClip_.reset();
    clipEnabled_ = false;
    setActive(true);
    return true;
}

bool WmfPaintEngine::end() {
    // The next painting starts on the whole sheet.
    recorder_.setClip(std::nullopt);
    setActive(false);
    return true;
}

// Copies just the parts flagged as changed; the drawing methods read these copies, and nothing is
// recorded until something is drawn.
void WmfPaintEngine::updateState(const QPaintEngineState& state) {
    const auto flags = state.state();
    if (flags & DirtyPen) pen_ = state.pen();
    if (flags & DirtyBrush) brush_ = state.brush();
    // Qt applies the left factor first, so the margin offset isn't scaled by the painter's
    // transform. With a scale of 2 and an origin of (100, 50), the point (10, 10) lands on (120,
    // 70).
    if (flags & DirtyTransform) transform_ = state.transform() * sheetTransform();
    // This comes after the transform is taken, since takeClip() maps the clip with transform_ and
    // both can change in one update.
    if (flags & (DirtyClipPath | DirtyClipRegion | DirtyClipEnabled)) takeClip(state);
}

// Keeps the rectangle last set apart from whether it is enabled, so that switching clipping off
// and on again brings the same rectangle back.
void WmfPaintEngine::takeClip(const QPaintEngineState& state) {
    const auto flags = state.state();
    if (flags & (DirtyClipPath | DirtyClipRegion)) {
        QRectF area;
        if (flags & DirtyClipPath)
            area = transform_.map(state.clipPath()).boundingRect();
        else
            area = transform_.mapRect(QRectF(state.clipRegion().boundingRect()));
        // A QRect built from two corners includes both, so the far corner is moved in by one: an
        // area from 0 to 100 gets right() 99 and width 100. Recorder::setClip() adds the one back.
        const QRect units(toUnits(area.topLeft()), toUnits(area.bottomRight()) - QPoint(1, 1));
        switch (state.clipOperation()) {
            case Qt::NoClip:
                setClip_.reset();
                clipEnabled_ = false;
                break;
            case Qt::IntersectClip:
                // With no clip in force there is nothing to intersect, and the new rectangle is
                // taken whole. Two rectangles that don't meet give a null QRect, which still
                // counts as a clip and is recorded with all four edges 0, so nothing shows.
                setClip_ = setClip_ && clipEnabled_ ? setClip_->intersected(units) : units;
                clipEnabled_ = true;
                break;
            default:  // ReplaceClip
                setClip_ = units;
                clipEnabled_ = true;
                break;
        }
    }
    // Enabling clipping when no rectangle was set leaves the drawing unclipped.
    if (flags & DirtyClipEnabled) clipEnabled_ = state.isClipEnabled() && setClip_.has_value();
    clip_ = clipEnabled_ ? setClip_ : std::nullopt;
}

// Has to run before a pen, brush, font, text color or fill mode is chosen, because a change of
// clip takes the recorder back to an earlier selection. Waiting until something is drawn also
// keeps clips that are set and replaced unused out of the file.
void WmfPaintEngine::applyClip() { recorder_.setClip(clip_); }

QTransform WmfPaintEngine::sheetTransform() const {
    // The painter's origin sits at the margins; the metafile's coordinates cover the sheet.
    return QTransform::fromTranslate(page_->origin().x(), page_->origin().y());
}

// True for moving, scaling and mirroring. A rotation, even by 90 degrees, counts as not aligned
// and takes the polygon or path route.
bool WmfPaintEngine::axisAligned() const { return transform_.type() <= QTransform::TxScale; }

// The square root of the area factor, one number for pen widths and text sizes when the axes
// differ: scaling by 2 and 8 gives 4. The absolute value keeps mirrored transforms usable.
double WmfPaintEngine::scale() const { return std::sqrt(std::abs(transform_.determinant())); }

QPoint WmfPaintEngine::toUnits(const QPointF& p) const {
    return QPoint(clampUnits(p.x()), clampUnits(p.y()));
}

QVector<QPoint> WmfPaintEngine::toUnits(const QPolygonF& polygon) const {
    QVector<QPoint> out;
    out.reserve(polygon.size());
    for (const QPointF& p : polygon) out.append(toUnits(p));
    return out;
}

// Unlike the overloads for points and polygons, this one applies the transform itself, so the
// caller passes painter coordinates. The corners are rounded one by one and the size follows from
// them, which lets neighboring rectangles meet: 0.4 to 10.6 becomes 0 to 11, width 11.
QRect WmfPaintEngine::toUnits(const QRectF& userRect) const {
    const QRectF r = transform_.mapRect(userRect);
    const QPoint topLeft = toUnits(r.topLeft());
    const QPoint bottomRight = toUnits(r.bottomRight());
    return QRect(topLeft, QSize(bottomRight.x() - topLeft.x(), bottomRight.y() - topLeft.y()));
}

wmf::Pen WmfPaintEngine::strokePen() const {
    wmf::Pen pen;
    pen.style = penStyle(pen_.style());
    pen.color = colorRef(pen_.color());
    if (pen_.style() != Qt::NoPen) {
        // A cosmetic pen keeps its width in device pixels; 0 is the thinnest line.
        const double width = pen_.isCosmetic() ? pen_.widthF() : pen_.widthF() * scale();
        pen.width = clampUnits(width);
        // Keeps a thin scaled pen at one unit when its width rounds to nothing: 0.3 at scale 1
        // would be 0. A width given as 0 stays 0.
        if (!pen_.isCosmetic() && pen.width == 0 && pen_.widthF() > 0) pen.width = 1;
    }
    return pen;
}

// Pairs the painter's pen with a hollow brush (style 1), for shapes that have an outline and no
// inside.
void WmfPaintEngine::useStroke() {
    recorder_.selectPen(strokePen());
    recorder_.selectBrush(wmf::Brush{1, 0});
}

// Selects the null pen (style 5), so that filling adds no outline. A gradient is recorded as the
// solid color of its first stop, and pattern brushes as their plain color.
void WmfPaintEngine::useFill() {
    recorder_.selectPen(wmf::Pen{5, 0, 0});
    const QBrush brush = brush_;
    if (brush.style() == Qt::NoBrush)
        recorder_.selectBrush(wmf::Brush{1, 0});
    else if (brush.gradient() && !brush.gradient()->stops().isEmpty())
        recorder_.selectBrush(wmf::Brush{0, colorRef(brush.gradient()->stops().first().second)});
    else
        recorder_.selectBrush(wmf::Brush{0, colorRef(brush.color())});
}

void WmfPaintEngine::useStrokeAndFill() {
    // The order matters: useFill() selects the null pen, which the real pen then has to replace.
    useFill();
    recorder_.selectPen(strokePen());
}

void WmfPaintEngine::drawLines(const QLineF* lines, int count) {
    applyClip();
    if (pen_.style() == Qt::NoPen) return;
    useStroke();
    for (int i = 0; i < count; ++i)
        recorder_.polyline(
            {toUnits(transform_.map(lines[i].p1())), toUnits(transform_.map(lines[i].p2()))});
}

void WmfPaintEngine::drawRects(const QRectF* rects, int count) {
    applyClip();
    if (pen_.style() == Qt::NoPen && brush_.style() == Qt::NoBrush) return;
    useStrokeAndFill();
    for (int i = 0; i < count; ++i) {
        // A rectangle record holds just four edges and can't be turned, so a rotated or sheared
        // rectangle is written as a polygon of its mapped corners.
        if (axisAligned())
            recorder_.rectangle(toUnits(rects[i].normalized()));
        else
            recorder_.polygon(toUnits(transform_.map(QPolygonF(rects[i]))));
    }
}

void WmfPaintEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) {
    applyClip();
    QPolygonF polygon;
    polygon.reserve(count);
    for (int i = 0; i < count; ++i) polygon.append(points[i]);
    const QVector<QPoint> units = toUnits(transform_.map(polygon));
    if (mode == PolylineMode) {
        if (pen_.style() == Qt::NoPen) return;
        useStroke();
        recorder_.polyline(units);
        return;
    }
    // The fill mode is state of its own in the file and has to be set before the shape. Convex
    // polygons are filled with the winding rule too.
    recorder_.setFillMode(mode == OddEvenMode ? wmf::FillMode::Alternate : wmf::FillMode::Winding);
    useStrokeAndFill();
    recorder_.polygon(units);
}

void WmfPaintEngine::drawEllipse(const QRectF& rect) {
    applyClip();
    // An ellipse record is described by its upright bounding box, so a turned ellipse goes through
    // drawPath() as a curve flattened to points.
    if (!axisAligned()) {
        QPainterPath path;
        path.addEllipse(rect);
        drawPath(path);
        return;
    }
    useStrokeAndFill();
    recorder_.ellipse(toUnits(rect.normalized()));
}

// Fills first and strokes second, so the outline lies on top of the fill.
void WmfPaintEngine::drawPath(const QPainterPath& path) {
    applyClip();
    if (path.isEmpty()) return;
    if (brush_.style() != Qt::NoBrush) {
        recorder_.setFillMode(path.fillRule() == Qt::OddEvenFill ? wmf::FillMode::Alternate
                                                                 : wmf::FillMode::Winding);
        useFill();
        std::vector<QVector<QPoint>> polygons;
        // The transform is applied while curves are flattened, so their smoothness suits the final
        // size. The polygons go into one record to let the fill rule work across them, which is
        // what leaves holes open.
        for (const QPolygonF& polygon : path.toFillPolygons(transform_))
            polygons.push_back(toUnits(polygon));
        recorder_.polyPolygon(polygons);
    }
    if (pen_.style() != Qt::NoPen) {
        useStroke();
        // The outline is taken from the subpaths instead of the fill polygons, so an open subpath
        // stays open and separate ones aren't joined.
        for (const QPolygonF& polygon : path.toSubpathPolygons(transform_))
            recorder_.polyline(toUnits(polygon));
    }
}

// A width of 3 gives squares of 3 by 3 painter units; a width of 0 still gives 1 by 1, because
// half the side is kept at 0.5 or more.
void WmfPaintEngine::drawPoints(const QPointF* points, int count) {
    if (pen_.style() == Qt::NoPen) return;
    // A point is a filled square of the pen's width.
    const double half = std::max(0.5, pen_.widthF() / 2);
    // drawRects() reads the pen and brush members, so they are swapped for the loop and put back
    // afterwards. Without that the next shape would use the wrong ones, as updateState() refreshes
    // them only when they change.
    const QBrush saved = brush_;
    brush_ = pen_.brush();
    const QPen savedPen = pen_;
    pen_ = QPen(Qt::NoPen);
    for (int i = 0; i < count; ++i) {
        const QRectF r(points[i].x() - half, points[i].y() - half, 2 * half, 2 * half);
        drawRects(&r, 1);
    }
    pen_ = savedPen;
    brush_ = saved;
}

// Builds the font from the transform and item, measures the characters, then writes one text
// record for each stretch that shares a code page.
void WmfPaintEngine::drawTextItem(const QPointF& p, const QTextItem& item) {
    const QString text = item.text();
    if (text.isEmpty()) return;
    applyClip();
    const QFont font = item.font();
    const double s = scale();

    wmf::Font f;
    const double dpi = page_->logicalDpiY();
    // pixelSize() is -1 for a font sized in points, which are then converted at the page's
    // resolution: 12 points at 96 dpi make 16 pixels.
    const double pixels = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpi / 72.0;
    // A negative height asks GDI for the character height without internal leading, which is how
    // font sizes are meant. At least 1 is kept because 0 would ask for a default size.
    f.height = static_cast<std::int16_t>(-std::max<std::int16_t>(1, clampUnits(pixels * s)));
    double angle = std::atan2(transform_.m12(), transform_.m11()) * 180.0 / M_PI;
    // Escapement counts tenths of a degree counterclockwise, while Qt's angle grows clockwise as y
    // points down. A painter rotated by 90 gives -900, which becomes 2700.
    int tenths = static_cast<int>(std::lround(-angle * 10.0)) % 3600;
    if (tenths < 0) tenths += 3600;
    f.escapement = static_cast<std::int16_t>(tenths);
    f.weight = static_cast<std::int16_t>(font.weight());
    f.italic = font.italic();
    f.underline = font.underline() || (item.renderFlags() & QTextItem::Underline);
    f.strikeOut = font.strikeOut() || (item.renderFlags() & QTextItem::StrikeOut);
    f.pitchAndFamily = pitchAndFamily(font);
    f.face = wmf::toWindows1252(font.family());
    recorder_.setTextColor(colorRef(pen_.color()));

    // Each character's advance as Qt measures it, so that any reader places the text alike;
    // `starts` is where each character begins along the baseline, in the painter's units.
    if (!metrics_ || metricsFont_ != font) {
        // Measured against the page, so the advances follow its resolution. The metrics are kept
        // for following items in the same font.
        metrics_.emplace(font, page_);
        metricsFont_ = font;
    }
    // Counted in whole characters, not UTF-16 units, because encodeText() writes one byte per
    // character and the advances have to line up with those bytes.
    const QList<uint> characters = text.toUcs4();
    QVector<std::int16_t> dx;
    QVector<double> starts;
    dx.reserve(characters.size());
    starts.reserve(characters.size());
    // `advance` is the exact sum and `placed` its rounded position, so rounding errors don't add
    // up along the line. Three advances of 5.4 end at 5, 11 and 16 and are recorded as 5, 6 and 5.
    double advance = 0, placed = 0;
    for (uint c : characters) {
        const char32_t ch = c;
        starts.append(placed / s);
        advance += metrics_->horizontalAdvance(QString::fromUcs4(&ch, 1)) * s;
        const double end = std::round(advance);
        dx.append(clampUnits(end - placed));
        placed = end;
    }
    // Each stretch in a code page that has its letters, with the font's charset saying which.
    for (const wmf::TextRun& run : wmf::encodeText(text)) {
        f.charset = wmf::charsetOf(run.page);
        recorder_.selectFont(f);
        // `first` indexes both `starts` and `dx`. The offset is added in painter units before
        // mapping, so later stretches of rotated text stay on the slanted baseline.
        const QPointF start = p + QPointF(starts[run.first], 0);
        recorder_.text(toUnits(transform_.map(start)), run.bytes,
                       dx.mid(run.first, run.bytes.size()));
    }
}

void WmfPaintEngine::drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) {
    drawImage(r, pixmap.toImage(), source, Qt::AutoColor);
}

void WmfPaintEngine::drawImage(const QRectF& r, const QImage& image, const QRectF& source,
                               Qt::ImageConversionFlags) {
    applyClip();
    if (image.isNull()) return;
    const QRect dest = toUnits(r.normalized());
    if (dest.width() <= 0 || dest.height() <= 0) return;
    // A fractional source is widened to whole pixels: 0.5 to 2.5 takes pixels 0 to 2.
    QImage picture = image.copy(source.toAlignedRect());
    // More pixels than the page has units would only make the file larger.
    if (picture.width() > dest.width() || picture.height() > dest.height())
        picture = picture.scaled(dest.size().boundedTo(picture.size()), Qt::KeepAspectRatio,
                                 Qt::SmoothTransformation);
    // The record stretches the picture over the whole target, so the reduction above changes its
    // pixel count and not its size on the page. 4000 by 1000 pixels for 1000 by 500 units are
    // stored as 1000 by 250.
    recorder_.image(dest, picture);
}

void WmfPaintEngine::drawTiledPixmap(const QRectF& r, const QPixmap& pixmap,
                                     const QPointF& offset) {
    // A null pixmap has no size, and fmod by 0 below would give no usable start.
    if (pixmap.isNull()) return;
    const QImage image = pixmap.toImage();
    const double w = pixmap.width(), h = pixmap.height();
    // Starts ahead of the rectangle by the part of a tile that the offset skips. With left 10,
    // offset 30 and tiles 20 wide, x starts at 0; the first tile is cut to 10 to 20 and shows its
    // own pixels from 10 on.
    for (double y = r.top() - std::fmod(offset.y(), h); y < r.bottom(); y += h) {
        for (double x = r.left() - std::fmod(offset.x(), w); x < r.right(); x += w) {
            const QRectF tile = QRectF(x, y, w, h).intersected(r);
            if (tile.isEmpty()) continue;
            drawImage(tile, image, tile.translated(-x, -y), Qt::AutoColor);
        }
    }
}

}  // namespace norva
