// The paint engine behind WmfPage: turns a painter's drawing into metafile records.
#pragma once

#include <QFont>
#include <QFontMetricsF>
#include <QPaintEngine>
#include <QTransform>
#include <optional>

#include "platform/ui/wmf/wmf_records.h"

namespace norva {

class WmfPage;

/// Claims every feature, so the painter hands over its drawing in user coordinates and this
/// engine maps it with the painter's transform. A clip is recorded as the rectangle around it
/// (a painter's clip to a field's box, as text drawn into a rectangle sets); opacity is not
/// recorded.
class WmfPaintEngine : public QPaintEngine {
public:
    explicit WmfPaintEngine(WmfPage* page);

    bool begin(QPaintDevice* device) override;
    bool end() override;
    void updateState(const QPaintEngineState& state) override;
    Type type() const override { return QPaintEngine::User; }

    void drawLines(const QLineF* lines, int count) override;
    void drawRects(const QRectF* rects, int count) override;
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
    void drawEllipse(const QRectF& rect) override;
    void drawPath(const QPainterPath& path) override;
    void drawPoints(const QPointF* points, int count) override;
    void drawTextItem(const QPointF& p, const QTextItem& item) override;
    void drawPixmap(const QRectF& r, const QPixmap& pixmap, const QRectF& source) override;
    void drawImage(const QRectF& r, const QImage& image, const QRectF& source,
                   Qt::ImageConversionFlags flags) override;
    void drawTiledPixmap(const QRectF& r, const QPixmap& pixmap, const QPointF& offset) override;

    wmf::Recorder& recorder() { return recorder_; }
    const wmf::Recorder& recorder() const { return recorder_; }

private:
    QTransform sheetTransform() const;
    bool axisAligned() const;
    double scale() const;
    QPoint toUnits(const QPointF& devicePoint) const;
    QVector<QPoint> toUnits(const QPolygonF& devicePolygon) const;
    QRect toUnits(const QRectF& userRect) const;
    wmf::Pen strokePen() const;
    void useStroke();
    void useFill();
    void useStrokeAndFill();
    /// Takes a clip the painter set, in the transform then in force.
    void takeClip(const QPaintEngineState& state);
    /// Gives the recorder the clip in force before something is drawn.
    void applyClip();

    WmfPage* page_;
    wmf::Recorder recorder_;
    QPen pen_;
    QBrush brush_;
    QTransform transform_;
    std::optional<QRect> clip_;     ///< the painter's clip in sheet units, when enabled
    std::optional<QRect> setClip_;  ///< the clip last set, enabled or not
    bool clipEnabled_ = false;
    std::optional<QFontMetricsF> metrics_;  ///< of the font drawn last
    QFont metricsFont_;
};

}  // namespace norva
