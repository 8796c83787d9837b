/*
 * Selects by colour. The press records the seed and its colour and creates the command, which
 * copies the mask before anything is painted. The release flood-fills the mask from the seed with
 * a stack of horizontal spans and then pushes the command. testPixel both tests and paints, so the
 * layer already holds the result at the push.
 */
#include "canvas/magicwandtool.h"

#include "canvas/maskchangecommand2.h"
#include "canvas/scribblearea.h"
#include "engine/pixels.h"

#include <QMouseEvent>
#include <QUndoStack>

#include <algorithm>
#include <cstdlib>

MagicWandTool::MagicWandTool(ScribbleArea* scribbleArea)
    : AbstractTool(scribbleArea)
{
    // A seed taken on the image being replaced is dropped.
    connect(canvas, &ScribbleArea::imageReplaced, this, [this] {
        if (!command)
            return;
        delete command;
        command = nullptr;
        canvas->setStrokeActive(false);
    });
}

MagicWandTool::~MagicWandTool()
{
    delete command;
}

void MagicWandTool::setTolerance(int tolerance)
{
    tolerance_ = tolerance;
}

void MagicWandTool::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    seed = canvas->widgetToImage(event->pos());
    fillRect = QRect(seed, seed);
    seedColour = canvas->image()->pixel(seed);
    delete command;
    command = new MaskChangeCommand2(canvas);
    canvas->setStrokeActive(true);
}

void MagicWandTool::mouseMoveEvent(QMouseEvent*)
{
}

void MagicWandTool::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !command)
        return;
    targetLayer = canvas->maskLayer();
    image = canvas->image();
    width = image->width();
    height = targetLayer->height();
    // One byte per pixel, all zero: a pixel is tested at most once per fill.
    visited.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    // Select mode paints the mask value; deselect mode writes 0, clearing the same area.
    paintValue = canvas->selectionMode() == ScribbleArea::Select ? tessaly::MaskValue : 0u;

    scanSpan(seed.x(), seed.y());
    // Depth-first over spans: for each span taken, the rows above and below are scanned column by
    // column, and columns already visited return at once.
    while (!spans.isEmpty()) {
        const Span span = spans.takeLast();
        for (int x = span.left; x <= span.right; ++x) {
            scanSpan(x, span.y - 1);
            scanSpan(x, span.y + 1);
        }
    }
    // clear() would keep the capacity; swapping with an empty vector releases the photo-sized
    // buffer.
    std::vector<unsigned char>().swap(visited); // frees it
    targetLayer = nullptr;
    image = nullptr;

    // Two pixels on each side for the 5 x 5 blocks painted around the matched pixels.
    command->setChangedRect(fillRect.adjusted(-2, -2, 2, 2));
    MaskChangeCommand2* recorded = command;
    command = nullptr;
    canvas->undoStack()->push(recorded);
    canvas->setStrokeActive(false);
}

void MagicWandTool::scanSpan(int x, int y)
{
    if (y < 0 || y >= height || x < 0 || x >= width)
        return;
    if (visited[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)]
        || !testPixel(x, y))
        return;
    int left = x;
    while (left - 1 >= 0 && testPixel(left - 1, y))
        --left;
    int right = x;
    while (right + 1 < width && testPixel(right + 1, y))
        ++right;
    spans.append({left, right, y});
}

bool MagicWandTool::testPixel(int x, int y)
{
    unsigned char& seen =
        visited[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)];
    if (seen)
        return false;
    // Marked before the colour test, so a pixel outside the tolerance is not tested again from
    // another span.
    seen = 1;
    const QRgb p = reinterpret_cast<const QRgb*>(image->constScanLine(y))[x];
    // Largest channel difference, alpha ignored: seed (100,100,100) and pixel (120,90,130) differ
    // by 20, 10 and 30, giving 30, within the default 32.
    const int distance = std::max({std::abs(qRed(p) - qRed(seedColour)),
                                   std::abs(qGreen(p) - qGreen(seedColour)),
                                   std::abs(qBlue(p) - qBlue(seedColour))});
    if (distance > tolerance_)
        return false;
    // The matched pixel's 5 x 5 block, clipped to the layer.
    const int x1 = std::max(x - 2, 0), x2 = std::min(x + 2, width - 1);
    for (int by = std::max(y - 2, 0); by <= std::min(y + 2, height - 1); ++by) {
        auto* row = reinterpret_cast<QRgb*>(targetLayer->scanLine(by));
        std::fill(row + x1, row + x2 + 1, paintValue);
    }
    fillRect |= QRect(x, y, 1, 1);
    return true;
}

void MagicWandTool::paint(QPainter*)
{
}

void MagicWandTool::updateCursor()
{
    if (canvas->image())
        canvas->setCursor(Qt::CrossCursor);
    else
        canvas->unsetCursor();
}
