/*
 * Keeps the canvas's mask, donor and sampling layers, each an ARGB32 image of the image's size,
 * with the rectangles bounding their contents. setImage() drops all of them, along with the undo
 * stack, and starts fresh zero layers. setMask() and setSamplingLayer() replace a layer as an
 * undoable command, and the rectangle setters and region updaters serve the commands pushed here
 * and by the tools. Painting draws the image, then the sampling and mask overlays, then the tool.
 * Mouse and key events go to the current tool and are then left to the scroll area.
 */
#include "canvas/scribblearea.h"

#include "canvas/abstracttool.h"
#include "canvas/clearcommand.h"
#include "canvas/maskchangecommand2.h"
#include "canvas/samplecommand.h"
#include "engine/donorregion.h"
#include "engine/samplingarea.h"
#include "engine/pixels.h"
#include "engine/qt/qtpixels.h"

#include <algorithm>
#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>
#include <QWheelEvent>

#include <climits>
#include <cstdlib>
#include <cstring>

using tessaly::DonorValue;
using tessaly::MaskValue;

ScribbleArea::ScribbleArea(QWidget* parent)
    : ImageViewer(parent)
    , undoStack_(new QUndoStack(this))
{
    // With static contents only newly exposed parts are repainted on a resize; mouse tracking
    // sends moves without a pressed button to the tools.
    setAttribute(Qt::WA_StaticContents);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

ScribbleArea::~ScribbleArea()
{
    // The commands refer to the layers: they go first.
    undoStack_->clear();
    delete maskLayer_;
    delete donorLayer_;
    delete samplingLayer_;
}

namespace {

// A layer of zeros whose memory the system hands out page by page on first
// write: a photo-sized layer costs next to nothing until it is painted on,
// where filling it would touch every page of it.
QImage emptyLayer(const QSize& size)
{
    // Four bytes per pixel for ARGB32, with rows packed without padding.
    const auto bytesPerLine = static_cast<std::size_t>(size.width()) * 4;
    void* data = std::calloc(bytesPerLine * static_cast<std::size_t>(size.height()), 1);
    // If the zeroed block cannot be had, Qt allocates the image itself and it is filled.
    if (!data) {
        QImage layer(size, QImage::Format_ARGB32);
        layer.fill(0);
        return layer;
    }
    // QImage calls the cleanup function when the last image sharing this buffer is destroyed, so
    // the buffer lives as long as any copy.
    return QImage(static_cast<uchar*>(data), size.width(), size.height(),
                  static_cast<int>(bytesPerLine), QImage::Format_ARGB32,
                  [](void* bits) { std::free(bits); }, data);
}

} // namespace

void ScribbleArea::setImage(QImage* image)
{
    // Emitted first, so the tools drop what they hold while the old layers still exist.
    emit imageReplaced();
    setStrokeActive(false);
    ImageViewer::setImage(image);
    // Cleared before the layers are deleted, since the commands refer to them.
    undoStack_->clear();
    delete maskLayer_;
    delete donorLayer_;
    delete samplingLayer_;
    maskLayer_ = nullptr;
    donorLayer_ = nullptr;
    samplingLayer_ = nullptr;
    // Without an image the layers stay null; the other methods test for that.
    if (image) {
        maskRect_ = QRect();
        donorRect_ = QRect();
        samplingRect_ = QRect();
        // The heap copy shares the zeroed buffer rather than duplicating it.
        maskLayer_ = new QImage(emptyLayer(image->size()));
        donorLayer_ = new QImage(emptyLayer(image->size()));
        samplingLayer_ = new QImage(emptyLayer(image->size()));
        update();
    }
}

void ScribbleArea::setZoomFactor(float factor)
{
    ImageViewer::setZoomFactor(factor);
    if (currentTool_)
        currentTool_->updateCursor();
}

void ScribbleArea::setTool(AbstractTool* tool)
{
    currentTool_ = tool;
    emit toolChanged(tool);
    if (tool)
        tool->updateCursor();
}

void ScribbleArea::setSelectionMode(SelectionMode mode)
{
    selectionMode_ = mode;
    if (currentTool_)
        currentTool_->updateCursor();
}

void ScribbleArea::setStrokeActive(bool active)
{
    if (active == strokeActive_)
        return;
    strokeActive_ = active;
    emit strokeActiveChanged(active);
}

void ScribbleArea::setMask(const QImage& mask, const QRect& bounds)
{
    // The mask must match the image's size exactly; the method does nothing without an image.
    if (!image() || mask.isNull() || mask.size() != image()->size())
        return;
    // Converted only when needed, so that rows can be read as QRgb words.
    const QImage words = mask.format() == QImage::Format_ARGB32
        ? mask : mask.convertToFormat(QImage::Format_ARGB32);

    // Only where the old or the new mask has pixels do the layers differ.
    const QRect scan = bounds.isValid() ? bounds & words.rect() : words.rect();
    // Sentinels: x1 > x2 after the scan means no MaskValue pixel was found. y2 can take y directly
    // because rows are scanned top to bottom.
    int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
    for (int y = scan.top(); y <= scan.bottom(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(words.constScanLine(y));
        for (int x = scan.left(); x <= scan.right(); ++x) {
            if (row[x] == MaskValue) {
                x1 = std::min(x1, x);
                x2 = std::max(x2, x);
                y1 = std::min(y1, y);
                y2 = y;
            }
        }
    }
    if (x1 > x2)
        return;

    // The union with the old mask rectangle makes the copy overwrite old mask pixels outside the
    // new mask's extent. With an old mask at (0,0)-(9,9) and a new one at (50,50)-(59,59), changed
    // is (0,0)-(59,59).
    const QRect changed = (QRect(QPoint(x1, y1), QPoint(x2, y2)) | maskRect_) & words.rect();
    // The canvas keeps only MaskValue and 0 in its layer.
    auto* command = new MaskChangeCommand2(this);
    for (int y = changed.top(); y <= changed.bottom(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(words.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(maskLayer_->scanLine(y));
        for (int x = changed.left(); x <= changed.right(); ++x)
            out[x] = in[x];
    }
    command->setChangedRect(changed);
    undoStack_->push(command);
}

void ScribbleArea::setMaskRect(const QRect& rect)
{
    maskRect_ = rect;
    // The signal tells whether any mask remains after the change.
    emit maskChanged(rect.isValid());
}

void ScribbleArea::setDonorRect(const QRect& rect)
{
    donorRect_ = rect;
}

void ScribbleArea::setSamplingRect(const QRect& rect)
{
    samplingRect_ = rect;
}

void ScribbleArea::updateSamplingRegion(const QRect& rect, bool recompute)
{
    QRect united = samplingRect_ | rect;
    // After erasing, the union can be larger than what is left, so it is narrowed by a scan of the
    // layer within it.
    if (recompute && samplingLayer_)
        united = tessaly::toQRect(tessaly::boundingRectOf(
            tessaly::constPixelsOf(*samplingLayer_), tessaly::toPixelRect(united)));
    samplingRect_ = united;
}

void ScribbleArea::setSamplingLayer(const QImage& layer, bool undoable)
{
    // A null layer passes these checks and clears the sampling.
    if (!image() || !samplingLayer_ || (!layer.isNull() && layer.size() != image()->size()))
        return;
    const QImage words = layer.isNull() || layer.format() == QImage::Format_ARGB32
        ? layer : layer.convertToFormat(QImage::Format_ARGB32);
    const QRect incoming = words.isNull()
        ? QRect()
        : tessaly::toQRect(tessaly::boundingRectOf(tessaly::constPixelsOf(words)));
    // The union with the old rectangle makes the copy zero old sampling outside the incoming one;
    // when both are empty there is nothing to do.
    const QRect changed = (incoming | samplingRect_) & image()->rect();
    if (changed.isEmpty())
        return;
    // Created before the loop writes the layer, so its snapshot holds the old pixels.
    SampleCommand* command = undoable ? new SampleCommand(this) : nullptr;
    for (int y = changed.top(); y <= changed.bottom(); ++y) {
        const auto* in =
            words.isNull() ? nullptr : reinterpret_cast<const QRgb*>(words.constScanLine(y));
        auto* out = reinterpret_cast<QRgb*>(samplingLayer_->scanLine(y));
        for (int x = changed.left(); x <= changed.right(); ++x) {
            const QRgb word = in ? in[x] : 0;
            // Any word other than the two sampling values, and every word of a null input, becomes
            // 0.
            out[x] = word == tessaly::CopyFromValue || word == tessaly::NeverCopyValue ? word : 0;
        }
    }
    if (command) {
        // paintedAlready: the command stores the new pixels, and the push's redo leaves them in
        // place.
        command->setChangedRect(changed, true);
        undoStack_->push(command);
    } else {
        // Without a command, the rectangle is recomputed here, since pixels may have been cleared.
        updateSamplingRegion(changed, true);
        repaintImageRect(changed);
    }
}

QImage ScribbleArea::donorForRun(QRect* donorRect) const
{
    if (!maskLayer_ || !donorLayer_ || !samplingLayer_)
        return QImage();
    const tessaly::PixelRect sampling = tessaly::toPixelRect(samplingRect_);
    if (!tessaly::hasSampling(tessaly::constPixelsOf(*samplingLayer_), sampling)) {
        *donorRect = donorRect_;
        // Returned by value, the QImage shares donorLayer_'s pixels until one side writes.
        return *donorLayer_;
    }
    // Fresh zero pages: one pixel to clear stands for none, where an empty
    // rectangle would have the whole layer cleared and so paged in.
    QImage donor = emptyLayer(samplingLayer_->size());
    *donorRect = tessaly::toQRect(tessaly::computeDonorWithSampling(
        tessaly::constPixelsOf(*maskLayer_), tessaly::toPixelRect(maskRect_),
        tessaly::constPixelsOf(*samplingLayer_), sampling, tessaly::pixelsOf(donor),
        tessaly::PixelRect{0, 0, 0, 0}));
    return donor;
}

void ScribbleArea::updateMaskRegion(const QRect& rect, bool recompute)
{
    QRect united = maskRect_ | rect;
    // normalizeLayer() both zeroes stray words and tightens the rectangle; setMaskRect() then
    // emits maskChanged.
    if (recompute)
        united = normalizeLayer(maskLayer_, united);
    setMaskRect(united);
}

QRect ScribbleArea::normalizeLayer(QImage* layer, const QRect& area)
{
    int x1 = INT_MAX, y1 = INT_MAX, x2 = INT_MIN, y2 = INT_MIN;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(layer->scanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            // Every word that is neither colour is zeroed in place. An area (0,0)-(3,3) holding
            // MaskValue only at (1,2) returns (1,2)-(1,2), and its other fifteen words become 0.
            if (row[x] != MaskValue && row[x] != DonorValue) {
                row[x] = 0;
                continue;
            }
            x1 = std::min(x1, x);
            x2 = std::max(x2, x);
            y1 = std::min(y1, y);
            y2 = std::max(y2, y);
        }
    }
    // QRect() is the empty rectangle (0, 0, -1, -1).
    return x1 > x2 ? QRect() : QRect(QPoint(x1, y1), QPoint(x2, y2));
}

void ScribbleArea::clearDonorUnderMask(const QRect& rect)
{
    if (!maskLayer_ || !donorLayer_)
        return;
    tessaly::clearDonorUnderMask(tessaly::constPixelsOf(*maskLayer_),
                                 tessaly::pixelsOf(*donorLayer_), tessaly::toPixelRect(rect));
}

void ScribbleArea::repaintImageRect(const QRect& rect)
{
    if (!image() || rect.isEmpty())
        return;
    // The corners' widget positions, widened by a zoomed pixel so that the
    // last row and column are repainted whole.
    const int margin = static_cast<int>(zoomFactor()) + 2;
    // At zoom 4 the margin is 6 widget pixels to the right and below; 2 pixels are added above and
    // to the left.
    update(imageToWidget(rect).adjusted(-2, -2, margin, margin));
}

void ScribbleArea::clearMask()
{
    // The clear is pushed inside a macro, and maskChanged(false) follows its redo.
    undoStack_->beginMacro(QString());
    undoStack_->push(new ClearCommand(this));
    emit maskChanged(false);
    undoStack_->endMacro();
}

void ScribbleArea::setMaskShown(bool shown)
{
    if (shown == maskShown_)
        return;
    maskShown_ = shown;
    update();
}

void ScribbleArea::setMaskOpacity(float opacity)
{
    // Values outside the range are clamped: 0.05 becomes 0.1. An unchanged value after clamping
    // causes no repaint.
    opacity = std::clamp(opacity, 0.1f, 1.0f);
    if (opacity == maskOpacity_)
        return;
    maskOpacity_ = opacity;
    update();
}

void ScribbleArea::paintEvent(QPaintEvent* event)
{
    ImageViewer::paintEvent(event);
    if (!image())
        return;
    QPainter painter(this);
    // Image pixel (x, y) lands at offset + zoom × (x, y). The offsets are truncated to whole
    // widget pixels.
    painter.translate(static_cast<int>(offsetX()), static_cast<int>(offsetY()));
    painter.scale(static_cast<qreal>(zoomFactor()), static_cast<qreal>(zoomFactor()));
    painter.setOpacity(static_cast<qreal>(maskOpacity_));
    // A preview's result layer shows what the mask would become instead.
    // The sampling under the mask, which is drawn last: where both are set
    // the mask wins, as it does in a run.
    if (maskShown_ && !hasResultLayer()) {
        if (samplingRect_.isValid())
            painter.drawImage(samplingRect_.topLeft(), *samplingLayer_, samplingRect_);
        painter.drawImage(0, 0, *maskLayer_);
    }
    if (currentTool_)
        currentTool_->paint(&painter);
}

void ScribbleArea::mousePressEvent(QMouseEvent* event)
{
    if (!image())
        return;
    if (currentTool_)
        currentTool_->mousePressEvent(event);
    event->ignore(); // the scroll area pans with the middle button
}

void ScribbleArea::mouseMoveEvent(QMouseEvent* event)
{
    if (!image())
        return;
    if (currentTool_)
        currentTool_->mouseMoveEvent(event);
    event->ignore();
}

void ScribbleArea::mouseReleaseEvent(QMouseEvent* event)
{
    if (!image())
        return;
    if (currentTool_)
        currentTool_->mouseReleaseEvent(event);
    event->ignore();
}

void ScribbleArea::keyPressEvent(QKeyEvent* event)
{
    if (currentTool_)
        currentTool_->keyPressEvent(event);
    // Passed to QWidget and ignored afterwards, so the key travels on to the scroll area.
    QWidget::keyPressEvent(event);
    event->ignore(); // Space and the scrolling keys belong to the scroll area
}

void ScribbleArea::wheelEvent(QWheelEvent* event)
{
    event->accept(); // the wheel never scrolls over the canvas
    if (!image())
        return;
    // Taken before the zoom changes, so the same image point can be located afterwards.
    const QPoint imagePoint = widgetToImage(event->position().toPoint());
    // One wheel notch of 120 adds 0.12: zoom 1.0 becomes 1.12, and scrolling the other way
    // subtracts.
    const double factor = static_cast<double>(zoomFactor()) + event->angleDelta().y() * 0.001;
    // The base class's setter is called directly, so the cursor is updated here instead.
    ImageViewer::setZoomFactor(static_cast<float>(factor));
    if (currentTool_)
        currentTool_->updateCursor();
    // The point's new widget position after the zoom, paired with where the pointer is on screen.
    emit ensureVisible(imageToWidget(imagePoint), event->globalPosition().toPoint());
}

void ScribbleArea::resizeEvent(QResizeEvent* event)
{
    // Without an image the resize is not passed on to the viewer.
    if (image())
        ImageViewer::resizeEvent(event);
}
