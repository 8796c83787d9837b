#pragma once

#include "canvas/abstracttool.h"
#include "canvas/samplepainter.h"

#include <QPoint>
#include <QRect>
#include <QVector>

class SampleCommand;

/**
 * The "Sample from" tool: a round brush of brushSize image pixels that paints
 * the canvas's sampling layer, not the mask. In CopyFrom mode it marks where
 * fills copy from (replacing the band around the holes it reaches), in
 * NeverCopy mode where they never copy from, and Erase takes either away.
 * A stroke keeps the mode and size it began with; each stroke is one undo step.
 */
class SampleTool : public AbstractTool {
    Q_OBJECT

public:
    static constexpr int DefaultBrushSize = 40;

    explicit SampleTool(ScribbleArea* canvas);
    ~SampleTool() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paint(QPainter* painter) override;
    void updateCursor() override;

    SampleMode mode() const { return mode_; }
    int brushSize() const { return brushSize_; }

public slots:
    void setMode(SampleMode mode);
    void setBrushSize(int size);

private:
    void drawSegment(const QPoint& a, const QPoint& b);
    void dropStroke();

    SampleCommand* command = nullptr; ///< owned until pushed
    QVector<QPoint> points;
    QRect strokeRect;
    SampleMode mode_ = SampleMode::CopyFrom;
    int brushSize_ = DefaultBrushSize;
    SampleMode strokeMode = SampleMode::CopyFrom; ///< of the stroke held
    int strokeSize = DefaultBrushSize;
};
