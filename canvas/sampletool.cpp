/*
 * Drives one sampling stroke from press to release. A press creates a SampleCommand and fixes the
 * stroke's mode and size. Each move paints its segment straight onto the layer and grows
 * strokeRect. The release gives the points and the widened rectangle to the command and pushes it;
 * its redo then paints the whole stroke over the pixels drawn live. dropStroke() discards a held
 * stroke when the image is replaced, and updateCursor() draws the brush at its on-screen size.
 */
#include "canvas/sampletool.h"

#include "canvas/samplecommand.h"
#include "canvas/scribblearea.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QUndoStack>

#include <algorithm>

SampleTool::SampleTool(ScribbleArea* scribbleArea)
    : AbstractTool(scribbleArea)
{
    connect(canvas, &ScribbleArea::imageReplaced, this, &SampleTool::dropStroke);
}

SampleTool::~SampleTool()
{
    delete command; // a stroke still in hand when the window closes
}

void SampleTool::setMode(SampleMode mode)
{
    mode_ = mode;
    if (canvas->currentTool() == this)
        updateCursor();
}

void SampleTool::setBrushSize(int size)
{
    brushSize_ = std::max(1, size);
    if (canvas->currentTool() == this)
        updateCursor();
}

void SampleTool::mousePressEvent(QMouseEvent* event)
{
    // A press during a stroke is ignored, as is any press while there is no sampling layer, which
    // means no image is set.
    if (event->button() != Qt::LeftButton || command || !canvas->samplingLayer())
        return;
    const QPoint p = canvas->widgetToImage(event->pos());
    // Mode and size are copied, so setMode() or setBrushSize() during a stroke leave the held
    // stroke unchanged.
    strokeMode = mode_;
    strokeSize = brushSize_;
    // Created before any paint, because its constructor copies the layer as it still is.
    command = new SampleCommand(canvas);
    command->mode = strokeMode;
    command->penSize = strokeSize;
    points = {p};
    strokeRect = QRect(p, p);
    canvas->setStrokeActive(true);
}

void SampleTool::mouseMoveEvent(QMouseEvent* event)
{
    if (!command)
        return;
    const QPoint p = canvas->widgetToImage(event->pos());
    strokeRect |= QRect(p, p);
    drawSegment(points.last(), p);
    points.append(p);
}

void SampleTool::mouseReleaseEvent(QMouseEvent* event)
{
    if (!command || event->button() != Qt::LeftButton)
        return;
    const QPoint p = canvas->widgetToImage(event->pos());
    strokeRect |= QRect(p, p);
    points.append(p);
    // The command paints the whole stroke at its push, the dot of a click
    // that never moved included; the pixels are those drawn live.
    const int grow = strokeSize / 2 + 2;
    // The changed rectangle is the stroke's box widened by half the pen plus two pixels: for size
    // 40 it grows by 22 on each side, which covers the round caps.
    command->points = points;
    command->setChangedRect(strokeRect.adjusted(-grow, -grow, grow, grow));
    SampleCommand* recorded = command;
    // The undo stack owns the command from the push on; the pointer is cleared so that neither
    // dropStroke() nor the destructor deletes it.
    command = nullptr;
    points.clear();
    canvas->undoStack()->push(recorded);
    canvas->setStrokeActive(false);
}

void SampleTool::dropStroke()
{
    // The stroke belonged to the image being replaced: nothing of it is kept.
    delete command;
    command = nullptr;
    points.clear();
    canvas->setStrokeActive(false);
}

void SampleTool::drawSegment(const QPoint& a, const QPoint& b)
{
    // A move within the same image pixel paints nothing; a click's dot is left to the command's
    // redo at the push.
    if (a == b)
        return;
    {
        QPainter painter(canvas->samplingLayer());
        prepareSamplePainter(painter, strokeMode, strokeSize);
        painter.drawLine(a, b);
    }
    const int grow = strokeSize / 2 + 2;
    QRect area = QRect(a, b).normalized().adjusted(-grow, -grow, grow, grow);
    // Clamped because a brush near the border reaches past the image.
    canvas->clampToImage(area);
    canvas->repaintImageRect(area);
}

void SampleTool::paint(QPainter*)
{
}

void SampleTool::updateCursor()
{
    if (!canvas->image()) {
        canvas->unsetCursor();
        return;
    }
    // The brush's diameter on screen, in the colour it paints (white erases).
    const double d = static_cast<double>(brushSize_) * static_cast<double>(canvas->zoomFactor());
    // Below 8 screen pixels a crosshair is shown instead of the round brush.
    if (d < 8.0) {
        canvas->setCursor(Qt::CrossCursor);
        return;
    }
    // Rounded to the nearest pixel: size 40 at zoom 0.5 gives d = 20 and a 20-pixel cursor.
    const int n = static_cast<int>(d + 0.5);
    QPixmap pixmap(n, n);
    pixmap.fill(Qt::transparent);
    {
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(0.4);
        painter.setBrush(mode_ == SampleMode::Erase ? QColor(Qt::white)
                         : mode_ == SampleMode::NeverCopy
                             ? QColor::fromRgba(tessaly::NeverCopyValue)
                             : QColor::fromRgba(tessaly::CopyFromValue));
        painter.setPen(QPen(Qt::black, 1));
        // Drawn n - 1 wide so that the 1-pixel outline stays inside the pixmap.
        painter.drawEllipse(0, 0, n - 1, n - 1);
    }
    // The hotspot is the brush's centre.
    canvas->setCursor(QCursor(pixmap, n / 2, n / 2));
}
