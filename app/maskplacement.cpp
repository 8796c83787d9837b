/*
 * Lays a mask painted on one photo onto the other photos of a batch run, then turns it into the
 * engine's fill layers. maskShapeOf reduces a 32-bit mask layer to a byte-a-pixel MaskShape over
 * its bounding rectangle. placeMask then moves, turns or scales that shape for one photo by the
 * MaskPlacement kind, or gives a translated reason why the photo does not qualify; placedRect and
 * placedPiece apply the same rule to any rectangle or image piece. placeSampling lays a sampling
 * area by that rule, PlacedMask::movedBy shifts a placed mask, and PlacedLayers builds mask and
 * donor layers around the placed mask. The Exif helpers map points, rectangles and images between
 * a file's stored frame and its upright frame.
 */
#include "app/maskplacement.h"

#include "engine/donorregion.h"
#include "engine/samplingarea.h"
#include "engine/qt/qtpixels.h"

#include <QCoreApplication>
#include <QImageReader>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>

namespace tessaly {

namespace {

// The text is looked up under the "BatchRun" translation context, the same one the formatted
// reasons in placeMask and movedBy use.
QString reasonText(const char* text)
{
    return QCoreApplication::translate("BatchRun", text);
}

// These names are the ones parse() accepts after "corner:"; a value outside the enum falls back to
// "bottom-right", matching parse's default anchor.
const char* anchorName(MaskPlacement::Anchor anchor)
{
    switch (anchor) {
    case MaskPlacement::TopLeft: return "top-left";
    case MaskPlacement::TopRight: return "top-right";
    case MaskPlacement::BottomLeft: return "bottom-left";
    case MaskPlacement::BottomRight: return "bottom-right";
    case MaskPlacement::Centre: return "centre";
    }
    return "bottom-right";
}

// Orientations 5 to 8 are the ones uprightPoint maps by exchanging x and y, so the upright width
// is the stored height and vice versa.
bool swapsSides(long orientation)
{
    return orientation >= 5 && orientation <= 8;
}

// Integer division rounding down, also for negative numerators: the centre
// of a smaller photo lies half a pixel up and left, as for a larger one.
int floorHalf(int value)
{
    // Example: floorHalf(3) is 1 and floorHalf(-3) is -((3+1)/2) = -2, that is floor(-1.5); plain
    // division would give -1 and shift a smaller photo's centre the other way.
    return value >= 0 ? value / 2 : -((-value + 1) / 2);
}

// The upright rectangle that stored rectangle @p rect of an image of stored
// size @p storedSize becomes under @p orientation.
QRect uprightRect(const QRect& rect, const QSize& storedSize, long orientation)
{
    // Only two opposite corners are mapped, and the result is rebuilt from their minima and maxima
    // because a turn or mirror can make the stored top-left any corner. Example: orientation 6,
    // stored size 4×3, rectangle (0,0)–(1,1) maps to (2,0) and (1,1), giving (1,0)–(2,1).
    const QPoint a = uprightPoint(rect.topLeft(), storedSize, orientation);
    const QPoint b = uprightPoint(rect.bottomRight(), storedSize, orientation);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

// The stored rectangle that upright rectangle @p rect of an image of upright
// size @p upright came from.
QRect storedRect(const QRect& rect, const QSize& upright, long orientation)
{
    // Every orientation is its own inverse except 6 and 8, which undo each other.
    const long inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
    // The upright size is passed as uprightRect's stored size because the inverse orientation
    // treats the upright image as its input.
    return uprightRect(rect, upright, inverse);
}

QImage storedPiece(const QImage& piece, long orientation)
{
    // Undoes @p orientation on an image piece, so that turnedUpright with another orientation can
    // then lay it in a second photo's upright frame.
    const long inverse = orientation == 6 ? 8 : orientation == 8 ? 6 : orientation;
    return turnedUpright(piece, inverse);
}

// The photo's size in the camera's frame, and the frame's, agree.
bool cameraFits(const MaskShape& mask, const QSize& photo, long orientation)
{
    // Both sizes are taken back to the file's stored frame. Example: a mask painted on a 3000×4000
    // upright photo with orientation 6 is 4000×3000 stored, and fits a 4000×3000 photo of
    // orientation 1.
    const QSize maskStored = swapsSides(mask.orientation) ? mask.frame.transposed() : mask.frame;
    const QSize photoStored = swapsSides(orientation) ? photo.transposed() : photo;
    return maskStored == photoStored;
}

// Aspect ratios within 1 % of each other.
bool aspectFits(const QSize& frame, const QSize& photo)
{
    // Empty sizes never fit, which also keeps the divisions below off zero heights.
    if (frame.isEmpty() || photo.isEmpty())
        return false;
    const double a = double(frame.width()) / double(frame.height());
    const double b = double(photo.width()) / double(photo.height());
    // A ratio of ratios: a 4000×3000 frame against a 1600×1190 photo gives 1.3333/1.3445 ≈ 0.9917,
    // off by 0.83 %, so it fits; 1600×1180 is off by about 1.7 % and does not.
    return std::abs(a / b - 1.0) <= 0.01;
}

QPoint cornerOffset(MaskPlacement::Anchor anchor, const QSize& frame, const QSize& photo)
{
    // dx and dy are negative for a smaller photo, moving the mask up and left. Example:
    // BottomRight, frame 4000×3000, photo 2000×1500 gives (-2000, -1500), so a mask at x 3900
    // lands at 1900, still 100 px from the right edge.
    const int dx = photo.width() - frame.width();
    const int dy = photo.height() - frame.height();
    switch (anchor) {
    case MaskPlacement::TopLeft: return {0, 0};
    case MaskPlacement::TopRight: return {dx, 0};
    case MaskPlacement::BottomLeft: return {0, dy};
    case MaskPlacement::BottomRight: return {dx, dy};
    case MaskPlacement::Centre: return {floorHalf(dx), floorHalf(dy)};
    }
    return {};
}

// Column (or row) @p to of a photo @p toSize long takes the frame's column
// of the same relative position, measured at pixel centres.
int nearestSource(int to, int fromSize, int toSize)
{
    // Computes floor((to + 0.5) · fromSize / toSize) in 64-bit integers, so large sizes cannot
    // overflow and no rounding error creeps in. Example: fromSize 4000, toSize 2000, to 10 gives
    // 21 · 4000 / 4000 = 21.
    const auto from = static_cast<int>(
        (static_cast<std::int64_t>(2 * to + 1) * fromSize) / (2 * static_cast<std::int64_t>(toSize)));
    // The clamp keeps the result a valid frame index even for a @p to outside the photo.
    return std::min(std::max(from, 0), fromSize - 1);
}

// The scaled rectangle: every photo pixel whose nearest frame pixel lies in
// @p rect.
QRect scaledRect(const QRect& rect, const QSize& frame, const QSize& photo)
{
    // The proportional estimate is widened by one pixel on each side and clipped to the photo,
    // then shrunk from both ends until the nearest frame pixel lies inside [first, last]. This
    // works because nearestSource never decreases as its input grows.
    const auto range = [](int first, int last, int fromSize, int toSize) {
        int lo = static_cast<int>(std::floor(double(first) * toSize / fromSize)) - 1;
        int hi = static_cast<int>(std::ceil(double(last + 1) * toSize / fromSize)) + 1;
        lo = std::max(lo, 0);
        hi = std::min(hi, toSize - 1);
        while (lo <= hi && nearestSource(lo, fromSize, toSize) < first)
            ++lo;
        while (hi >= lo && nearestSource(hi, fromSize, toSize) > last)
            --hi;
        return std::make_pair(lo, hi);
    };
    // Example: frame width 4000, photo width 2000, columns 100 to 199: the estimate 49..101
    // shrinks to 50..99, since column 49 takes frame column 99 and column 100 takes 201. When no
    // photo column qualifies, lo ends past hi and the rectangle is empty.
    const auto [x1, x2] = range(rect.left(), rect.right(), frame.width(), photo.width());
    const auto [y1, y2] = range(rect.top(), rect.bottom(), frame.height(), photo.height());
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

// The matrix shares the image's pixels as 8-bit single-channel data, with the image's line stride,
// because Qt pads each line to four bytes.
cv::Mat matOf(const QImage& image)
{
    // Borrowed: the image outlives the matrix.
    return cv::Mat(image.height(), image.width(), CV_8UC1, const_cast<uchar*>(image.constBits()),
                   static_cast<std::size_t>(image.bytesPerLine()));
}

// The tight bounding rectangle of the non-zero pixels of @p placed.bits,
// with the bits cut to it; does not fit when nothing is left.
void tighten(PlacedMask& placed)
{
    // boundingRect over an 8-bit matrix finds the non-zero pixels' box, relative to the current
    // bits.
    const cv::Mat bits = matOf(placed.bits);
    const cv::Rect box = cv::boundingRect(bits);
    if (box.empty()) {
        placed.fits = false;
        placed.reason = reasonText("The mask marks no pixel on this photo.");
        return;
    }
    // The box is relative to the old bits, so it is shifted by the old bounds' corner to stay in
    // photo coordinates.
    placed.bounds = QRect(placed.bounds.x() + box.x, placed.bounds.y() + box.y, box.width,
                          box.height);
    placed.bits = placed.bits.copy(box.x, box.y, box.width, box.height);
}

QString frameText(const QSize& size)
{
    return QStringLiteral("%1 × %2").arg(size.width()).arg(size.height());
}

} // namespace

QString MaskPlacement::name() const
{
    switch (kind) {
    case Same: return QStringLiteral("same");
    case Camera: return QStringLiteral("camera");
    case Corner: return QStringLiteral("corner:") + QLatin1String(anchorName(anchor));
    case Scale: return QStringLiteral("scale");
    }
    return QStringLiteral("same");
}

bool MaskPlacement::parse(const QString& text, MaskPlacement* placement)
{
    // Trimming and lower-casing make " Corner:Top-Left " parse like "corner:top-left".
    const QString t = text.trimmed().toLower();
    MaskPlacement parsed;
    if (t == QLatin1String("same")) {
        parsed.kind = Same;
    } else if (t == QLatin1String("camera")) {
        parsed.kind = Camera;
    } else if (t == QLatin1String("scale")) {
        parsed.kind = Scale;
    } else if (t == QLatin1String("corner") || t.startsWith(QLatin1String("corner:"))) {
        parsed.kind = Corner;
        // mid(7) drops "corner:"; for a bare "corner" it yields an empty string, which selects the
        // bottom-right corner.
        const QString corner = t.mid(7);
        if (corner.isEmpty() || corner == QLatin1String("bottom-right"))
            parsed.anchor = BottomRight;
        else if (corner == QLatin1String("top-left"))
            parsed.anchor = TopLeft;
        else if (corner == QLatin1String("top-right"))
            parsed.anchor = TopRight;
        else if (corner == QLatin1String("bottom-left"))
            parsed.anchor = BottomLeft;
        else if (corner == QLatin1String("centre") || corner == QLatin1String("center"))
            parsed.anchor = Centre;
        else
            return false;
    } else {
        // The result is written through @p placement only on success, so a rejected text leaves
        // the caller's value as it was.
        return false;
    }
    *placement = parsed;
    return true;
}

QPoint uprightPoint(const QPoint& stored, const QSize& storedSize, long orientation)
{
    const int x = stored.x();
    const int y = stored.y();
    const int w = storedSize.width();
    const int h = storedSize.height();
    // Each case sends a stored pixel to where that Exif orientation shows it; 1 and any value
    // outside 2 to 8 leave the point as it is.
    switch (orientation) {
    case 2: return {w - 1 - x, y};         // mirrored left to right
    case 3: return {w - 1 - x, h - 1 - y}; // half a turn
    case 4: return {x, h - 1 - y};         // upside down
    case 5: return {y, x};                 // about the main diagonal
    case 6: return {h - 1 - y, x};         // a quarter turn clockwise
    case 7: return {h - 1 - y, w - 1 - x}; // about the other diagonal
    case 8: return {y, w - 1 - x};         // three quarter turns clockwise
    default: return stored;
    }
}

long exifOrientationOf(const QString& path)
{
    QImageReader reader(path);
    // With auto-transform on, the reader reports the transformation it would apply, which is
    // mapped back to the Exif number below; anything else, including an unreadable file, counts as
    // 1.
    reader.setAutoTransform(true);
    // The turns the reader would make, named as the Exif values name them.
    switch (reader.transformation()) {
    case QImageIOHandler::TransformationMirror: return 2;
    case QImageIOHandler::TransformationRotate180: return 3;
    case QImageIOHandler::TransformationFlip: return 4;
    case QImageIOHandler::TransformationFlipAndRotate90: return 5;
    case QImageIOHandler::TransformationRotate90: return 6;
    case QImageIOHandler::TransformationMirrorAndRotate90: return 7;
    case QImageIOHandler::TransformationRotate270: return 8;
    default: return 1;
    }
}

QSize uprightSize(const QSize& storedSize, long orientation)
{
    return swapsSides(orientation) ? storedSize.transposed() : storedSize;
}

QImage turnedUpright(const QImage& stored, long orientation)
{
    // Orientations outside 2 to 8 return the image itself, unchanged.
    if (orientation < 2 || orientation > 8)
        return stored;
    const QSize size = stored.size();
    // Same format and colour table, with width and height exchanged for orientations 5 to 8; a
    // null image is returned as it is when its memory cannot be had.
    QImage upright(uprightSize(size, orientation), stored.format());
    if (upright.isNull())
        return upright;
    upright.setColorTable(stored.colorTable());
    // Pixels are moved as whole bytes, depth / 8 of them: one for Grayscale8 bits, four for 32-bit
    // layers.
    const int bytes = stored.depth() / 8;
    for (int y = 0; y < size.height(); ++y) {
        const uchar* from = stored.constScanLine(y);
        for (int x = 0; x < size.width(); ++x) {
            const QPoint to = uprightPoint(QPoint(x, y), size, orientation);
            std::copy(from + x * bytes, from + (x + 1) * bytes,
                      upright.scanLine(to.y()) + to.x() * bytes);
        }
    }
    return upright;
}

MaskShape maskShapeOf(const QImage& maskLayer, long orientation, const QRect& within)
{
    MaskShape shape;
    shape.frame = maskLayer.size();
    shape.orientation = orientation;
    // A layer that is not 32-bit gives a shape with its frame but empty bounds, which isEmpty()
    // reports as no mask.
    if (maskLayer.depth() != 32)
        return shape;
    // An empty @p within reads the whole layer; a given one is clipped to the layer first.
    const QRect area = within.isEmpty() ? maskLayer.rect() : within & maskLayer.rect();
    const PixelRect bounds = boundingRectOf(constPixelsOf(maskLayer), toPixelRect(area));
    if (bounds.isEmpty())
        return shape;
    shape.bounds = toQRect(bounds);
    // Each 32-bit word inside the bounds becomes one byte, 255 where the word is non-zero and 0
    // elsewhere.
    shape.bits = QImage(shape.bounds.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < shape.bounds.height(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(
                               maskLayer.constScanLine(shape.bounds.top() + y))
                         + shape.bounds.left();
        uchar* to = shape.bits.scanLine(y);
        for (int x = 0; x < shape.bounds.width(); ++x)
            to[x] = from[x] != 0 ? 255 : 0;
    }
    return shape;
}

QRect placedRect(const QRect& rect, const MaskShape& mask, const MaskPlacement& placement,
                 const QSize& photo, long orientation)
{
    switch (placement.kind) {
    case MaskPlacement::Same:
        // Same applies only to photos of exactly the frame's size and then leaves the rectangle
        // where it is.
        return photo == mask.frame ? rect : QRect();
    case MaskPlacement::Camera: {
        if (!cameraFits(mask, photo, orientation))
            return QRect();
        // The rectangle goes back to the mask photo's stored frame and then forward into this
        // photo's upright frame; cameraFits has already shown that both stored sizes are equal.
        const QRect stored = storedRect(rect, mask.frame, mask.orientation);
        const QSize storedSize = swapsSides(orientation) ? photo.transposed() : photo;
        return uprightRect(stored, storedSize, orientation);
    }
    case MaskPlacement::Corner:
        // Corner always yields a rectangle, which may reach past the photo; placeMask rejects that
        // case.
        return rect.translated(cornerOffset(placement.anchor, mask.frame, photo));
    case MaskPlacement::Scale:
        if (!aspectFits(mask.frame, photo))
            return QRect();
        // Scale uses nearest-neighbour coverage with no growing, so a rectangle on a same-sized
        // photo stays exact.
        return photo == mask.frame ? rect : scaledRect(rect, mask.frame, photo);
    }
    return QRect();
}

QImage placedPiece(const QImage& piece, const QRect& rect, const MaskShape& mask,
                   const MaskPlacement& placement, const QSize& photo, long orientation)
{
    switch (placement.kind) {
    case MaskPlacement::Camera:
        // Camera turns the piece back to the mask's stored frame and then upright for this photo.
        return turnedUpright(storedPiece(piece, mask.orientation), orientation);
    case MaskPlacement::Scale: {
        const QRect to = placedRect(rect, mask, placement, photo, orientation);
        // An empty target or one already of the piece's size leaves the piece unscaled.
        if (to.isEmpty() || to.size() == piece.size())
            return piece;
        return piece.scaled(to.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    case MaskPlacement::Same:
    case MaskPlacement::Corner:
        return piece;
    }
    return piece;
}

PlacedMask placeMask(const MaskShape& mask, const MaskPlacement& placement, const QSize& photo,
                     long orientation)
{
    PlacedMask placed;
    // Each branch below either records a reason and returns with fits still false, or sets bounds
    // and bits and breaks to the common end.
    if (mask.isEmpty()) {
        placed.reason = reasonText("The mask marks no pixel.");
        return placed;
    }
    switch (placement.kind) {
    case MaskPlacement::Same:
        if (photo != mask.frame) {
            placed.reason = QCoreApplication::translate("BatchRun", "%1, the mask is %2")
                                .arg(frameText(photo), frameText(mask.frame));
            return placed;
        }
        placed.bounds = mask.bounds;
        placed.bits = mask.bits;
        break;
    case MaskPlacement::Camera: {
        if (!cameraFits(mask, photo, orientation)) {
            placed.reason =
                QCoreApplication::translate("BatchRun",
                                            "%1 in the camera's frame, the mask is %2")
                    .arg(frameText(swapsSides(orientation) ? photo.transposed() : photo),
                         frameText(swapsSides(mask.orientation) ? mask.frame.transposed()
                                                                : mask.frame));
            return placed;
        }
        // The mask's own bounds and bits go through the same rule that placedRect and placedPiece
        // give for any other rectangle.
        placed.bounds = placedRect(mask.bounds, mask, placement, photo, orientation);
        placed.bits = placedPiece(mask.bits, mask.bounds, mask, placement, photo, orientation);
        break;
    }
    case MaskPlacement::Corner: {
        const QRect bounds = placedRect(mask.bounds, mask, placement, photo, orientation);
        // Only unmasked parts of the layer may fall off the photo: a photo
        // that would lose part of the object is left whole.
        if (!QRect(QPoint(), photo).contains(bounds)) {
            placed.reason = QCoreApplication::translate(
                                "BatchRun", "%1: the mask would reach past its edge")
                                .arg(frameText(photo));
            return placed;
        }
        placed.bounds = bounds;
        placed.bits = mask.bits;
        break;
    }
    case MaskPlacement::Scale: {
        if (!aspectFits(mask.frame, photo)) {
            placed.reason = QCoreApplication::translate(
                                "BatchRun", "%1, another aspect ratio than the mask's %2")
                                .arg(frameText(photo), frameText(mask.frame));
            return placed;
        }
        if (photo == mask.frame) {
            placed.bounds = mask.bounds;
            placed.bits = mask.bits;
            break;
        }
        // Each scaled pixel takes the bit of its nearest frame pixel. scaledRect keeps that frame
        // pixel inside mask.bounds, so the indices into mask.bits below stay in range.
        const QRect scaled = scaledRect(mask.bounds, mask.frame, photo);
        // Nearest neighbour, then one pixel more all round, clipped to the
        // photo: a stamp scaled with the photo may fall between the mask's
        // scaled pixels by up to one pixel.
        const QRect grown = scaled.adjusted(-1, -1, 1, 1) & QRect(QPoint(), photo);
        QImage bits(grown.size(), QImage::Format_Grayscale8);
        bits.fill(0);
        for (int y = scaled.top(); y <= scaled.bottom(); ++y) {
            // Subtracting the bounds' corner converts frame coordinates to coordinates within
            // mask.bits, which only covers the bounds.
            const int fromY = nearestSource(y, mask.frame.height(), photo.height())
                            - mask.bounds.top();
            const uchar* from = mask.bits.constScanLine(fromY);
            uchar* to = bits.scanLine(y - grown.top());
            for (int x = scaled.left(); x <= scaled.right(); ++x)
                to[x - grown.left()] =
                    from[nearestSource(x, mask.frame.width(), photo.width()) - mask.bounds.left()];
        }
        // The clone gives the dilation its own continuous buffer; the rows are then copied back
        // one at a time because the image's lines may be padded.
        cv::Mat m = matOf(bits).clone();
        // A 3×3 rectangle grows every masked pixel by one in each direction, into the margin the
        // grown rectangle left.
        cv::dilate(m, m, cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3)));
        for (int y = 0; y < bits.height(); ++y)
            std::copy(m.ptr<uchar>(y), m.ptr<uchar>(y) + bits.width(), bits.scanLine(y));
        placed.bounds = grown;
        placed.bits = bits;
        break;
    }
    }
    placed.fits = true;
    // tighten trims the grown margin that stayed empty, and turns fits back to false when no
    // masked pixel is left.
    tighten(placed);
    return placed;
}

PlacedMask PlacedMask::movedBy(const QPoint& offset, const QSize& photo) const
{
    PlacedMask moved = *this;
    // A mask that does not fit is returned as it is, keeping its first reason.
    if (!fits)
        return moved;
    // Only the bounds move; the bits keep their shape, so a move that takes any masked pixel off
    // the photo rejects the whole mask.
    moved.bounds.translate(offset);
    if (!QRect(QPoint(), photo).contains(moved.bounds)) {
        moved.fits = false;
        moved.reason = QCoreApplication::translate("BatchRun",
                                                   "found %1, %2 px away, where the mask "
                                                   "would reach past the photo's edge")
                           .arg(offset.x())
                           .arg(offset.y());
    }
    return moved;
}

QImage PlacedSampling::over(const QRect& area) const
{
    QImage layer(area.size(), QImage::Format_ARGB32);
    if (layer.isNull())
        return layer;
    layer.fill(0);
    // within is the part of the words that falls inside @p area, in the layer's coordinates; from
    // is where that part starts inside words.
    const QRect within = bounds.translated(-area.topLeft()) & layer.rect();
    const QPoint from = within.topLeft() - bounds.translated(-area.topLeft()).topLeft();
    for (int y = 0; y < within.height(); ++y)
        std::copy_n(words.constScanLine(from.y() + y) + 4 * from.x(), 4 * within.width(),
                    layer.scanLine(within.top() + y) + 4 * within.left());
    return layer;
}

PlacedSampling placeSampling(const QImage& area, const QRect& rect, const MaskShape& mask,
                             const MaskPlacement& placement, const QSize& photo,
                             long orientation, const QPoint& offset)
{
    PlacedSampling laid;
    if (area.isNull() || rect.isEmpty())
        return laid;
    // The offset is applied after placing, as a found object moves the mask; a placement that does
    // not apply yields an empty result.
    const QRect to = placedRect(rect, mask, placement, photo, orientation).translated(offset);
    if (to.isEmpty())
        return laid;
    QImage words = area;
    if (placement.kind == MaskPlacement::Camera)
        words = placedPiece(area, rect, mask, placement, photo, orientation);
    else if (words.size() != to.size())
        words = area.scaled(to.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    const QRect kept = to & QRect(QPoint(), photo);
    // Words that do not match the target's size leave nothing laid.
    if (kept.isEmpty() || words.size() != to.size())
        return laid;
    laid.bounds = kept;
    // Only the part kept on the photo is copied; a target wholly on the photo keeps the words as
    // they are.
    laid.words = kept == to ? words : words.copy(kept.translated(-to.topLeft()));
    return laid;
}

PlacedLayers::PlacedLayers(const PlacedMask& placed, const QSize& photo,
                           const PlacedSampling& sampling)
    : maskRect_(placed.bounds)
{
    // Each area's band is its bounding rectangle grown by a third of its
    // larger side (at least 1 px) and clipped to the photo; the whole mask's
    // rectangle grown by a third of its larger side, and a pixel for the
    // rounding, holds every band, so layers of that part of the photo give
    // the bands the photo-sized layers would. A sampling area may reach
    // farther: the layers then hold it too.
    const int grow = std::max(1, std::max(maskRect_.width(), maskRect_.height()) / 3) + 1;
    layerRect_ = maskRect_.adjusted(-grow, -grow, grow, grow) & QRect(QPoint(), photo);
    const bool sampled = !sampling.bounds.isEmpty();
    // The sampling bounds are already clipped to the photo, so the union stays on it.
    if (sampled)
        layerRect_ |= sampling.bounds;
    mask_ = QImage(layerRect_.size(), QImage::Format_ARGB32);
    donor_ = QImage(layerRect_.size(), QImage::Format_ARGB32);
    // Allocation failure is thrown rather than returned, so a caller never gets layers without
    // pixels.
    if (mask_.isNull() || donor_.isNull())
        throw std::bad_alloc();
    mask_.fill(0);
    donor_.fill(0);
    // The mask's corner inside the layers, used both to write the mask and to tell the donor
    // computation where it lies.
    const QPoint at = maskRect_.topLeft() - layerRect_.topLeft();
    for (int y = 0; y < placed.bits.height(); ++y) {
        const uchar* from = placed.bits.constScanLine(y);
        auto* to = reinterpret_cast<quint32*>(mask_.scanLine(at.y() + y)) + at.x();
        for (int x = 0; x < placed.bits.width(); ++x)
            to[x] = from[x] != 0 ? MaskValue : 0u;
    }
    const PixelRect maskInLayer = toPixelRect(QRect(at, maskRect_.size()));
    PixelRect band;
    if (sampled) {
        // The sampling area over the layers' part of the photo, for the
        // band's computation only.
        const QImage words = sampling.over(layerRect_);
        if (words.isNull())
            throw std::bad_alloc();
        const QRect within = sampling.bounds.translated(-layerRect_.topLeft());
        // The donor computation writes donor_ and returns the band that the bounding rectangle
        // below searches for donor pixels.
        band = computeDonorWithSampling(constPixelsOf(mask_), maskInLayer, constPixelsOf(words),
                                        toPixelRect(within), pixelsOf(donor_));
    } else {
        band = computeDefaultDonor(constPixelsOf(mask_), maskInLayer, pixelsOf(donor_));
    }
    const PixelRect donors = boundingRectOf(constPixelsOf(donor_), band);
    // area_ stays empty when the band holds no donor pixel, which hasDonor() and fillLayers() rely
    // on; otherwise it is the donors joined with the mask, in photo coordinates.
    if (!donors.isEmpty())
        area_ = toQRect(donors.united(maskInLayer)).translated(layerRect_.topLeft());
}

FillLayers PlacedLayers::fillLayers() const
{
    FillLayers layers;
    if (area_.isEmpty())
        return layers;
    const QPoint at = area_.topLeft() - layerRect_.topLeft();
    // The views point into mask_ and donor_ at area_'s corner with the layers' own stride, so no
    // pixels are copied.
    const auto view = [&](const QImage& layer) {
        return ConstPixels32(layer.constScanLine(at.y()) + 4 * at.x(), area_.width(),
                             area_.height(), layer.bytesPerLine());
    };
    layers.mask = view(mask_);
    layers.donor = view(donor_);
    // left and top carry area_'s position so that the views can be matched back to the photo.
    layers.left = area_.x();
    layers.top = area_.y();
    return layers;
}

QImage PlacedLayers::maskImage(const QSize& photo) const
{
    // Pixels outside layerRect_ stay 0; inside, each non-zero mask word becomes 255. donor_ is not
    // written, so only masked pixels are set.
    QImage image(photo, QImage::Format_Grayscale8);
    if (image.isNull())
        throw std::bad_alloc();
    image.fill(0);
    for (int y = 0; y < layerRect_.height(); ++y) {
        const auto* from = reinterpret_cast<const quint32*>(mask_.constScanLine(y));
        uchar* to = image.scanLine(layerRect_.top() + y) + layerRect_.left();
        for (int x = 0; x < layerRect_.width(); ++x)
            to[x] = from[x] != 0 ? 255 : 0;
    }
    return image;
}

} // namespace tessaly
