#pragma once

#include "canvas/abstracttool.h"

#include <QPoint>
#include <QRect>
#include <QVector>

class MarkerCommand;

/**
 * A round brush of markerSize image pixels: paints the mask in select mode
 * and erases it in deselect mode (the eraser). Holding Shift keeps a stroke
 * on the row or column it set out along. A stroke keeps the size it began
 * with: a size set while it is held takes effect at its release.
 */
class MarkerTool : public AbstractTool {
    Q_OBJECT

public:
    static constexpr int DefaultMarkerSize = 30;

    explicit MarkerTool(ScribbleArea* canvas);
    ~MarkerTool() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paint(QPainter* painter) override;
    void updateCursor() override;

    /// The size of the next stroke (of the one held, while one is).
    int markerSize() const { return markerSize_; }

public slots:
    void setMarkerSize(int markerSize);

private:
    QPoint constrainToAxis(QPoint p, bool shiftHeld);
    void drawSegment(const QPoint& a, const QPoint& b);
    void extendStroke(const QPoint& p);
    void dropStroke();

    MarkerCommand* command = nullptr; ///< owned until pushed
    bool pressed = false;
    QVector<QPoint> points;
    int markerSize_ = DefaultMarkerSize;
    int pendingSize = 0; ///< set while a stroke is held; 0: none
    QRect strokeRect;
    int shiftEvents = 0;
    bool horizontalAxis = false;
};
