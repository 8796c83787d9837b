#include "app/jpegpartfill.h"

#include "app/imagefile.h"
#include "app/jpegblocksource.h"
#include "engine/qt/qtpixels.h"

#include <new>
#include <vector>

namespace tessaly {

QImage maskBandOf(const FillLayers& layers)
{
    QImage band(std::max(layers.width(), 1), std::max(layers.height(), 1),
                QImage::Format_Grayscale8);
    if (band.isNull())
        throw std::bad_alloc();
    band.fill(0);
    std::vector<std::uint8_t> scratch(static_cast<std::size_t>(std::max(layers.width(), 0)));
    for (int y = 0; y < layers.height(); ++y) {
        const std::uint8_t* role = layers.rolesOfRow(y, scratch.data());
        uchar* line = band.scanLine(y);
        for (int x = 0; x < layers.width(); ++x)
            line[x] = (role[x] & MaskedBit) != 0 ? 255 : 0;
    }
    return band;
}

namespace {

// The upright pixels of a photo held as blocks, decoded a part at a time.
class UprightParts {
public:
    UprightParts(const JpegBlockSource& jpeg, long orientation, QSize upright)
        : jpeg_(jpeg), orientation_(orientation), upright_(upright)
    {
    }

    /// Decodes the pixels of @p area (upright) and more, as the engine
    /// takes them: 32-bit, upright. False, with why(), when it cannot.
    bool decode(const QRect& area)
    {
        QPoint origin;
        const QImage stored =
            jpeg_.decodePart(turnedRect(area, upright_, orientation_, false), &origin, &why_);
        if (stored.isNull())
            return false;
        decoded_ |= QRect(origin, stored.size());
        ++parts_;
        // The fill works in 32 bits; a grey photo goes back to grey after
        // it, without loss, as the whole photo's fill does.
        image_ = inUprightFrame(stored, orientation_).convertToFormat(QImage::Format_RGB32);
        if (image_.isNull())
            throw std::bad_alloc();
        rect_ = turnedRect(QRect(origin, stored.size()), upright_, orientation_, true);
        return true;
    }

    /// The part last decoded, for the engine.
    PhotoPart part()
    {
        return {pixelsOf(image_), rect_.x(), rect_.y(), upright_.width(), upright_.height()};
    }
    const QImage& image() const { return image_; }
    const QRect& rect() const { return rect_; }
    const QString& why() const { return why_; }
    const QRect& decoded() const { return decoded_; }
    int parts() const { return parts_; }

private:
    const JpegBlockSource& jpeg_;
    const long orientation_;
    const QSize upright_;
    QImage image_;
    QRect rect_;
    QString why_;
    QRect decoded_;
    int parts_ = 0;
};

} // namespace

JpegBlocksFill fillJpegBlocks(JpegBlockSource& jpeg, long orientation, const FillLayers& layers,
                              int levelCount, const std::atomic<bool>& cancelFlag,
                              const ProgressHook& progressHook, int& levelsDone,
                              int initialMargin)
{
    JpegBlocksFill result;
    const QSize stored = jpeg.size();
    const QSize upright = turnedRect(QRect(QPoint(0, 0), stored), stored, orientation, true).size();
    UprightParts parts(jpeg, orientation, upright);
    const PixelRect first = fillReadArea(upright.width(), upright.height(), layers, levelCount,
                                          initialMargin);
    const QRect maskArea(layers.left, layers.top, layers.width(), layers.height());
    // The first part holds what the fill reads first and the MCUs under the
    // mask (decodePart() gives whole MCUs around what it is asked for).
    const QRect wanted = first.isEmpty()
        ? maskArea
        : QRect(QPoint(first.x1, first.y1), QPoint(first.x2, first.y2)) | maskArea;
    if (!parts.decode(wanted.intersected(QRect(QPoint(0, 0), upright)))) {
        result.why = parts.why();
        return result;
    }
    // Where the fill grows past the part, a part that holds what it needs
    // and all the earlier one held.
    const PartWidener widen = [&parts](const PixelRect& needed, PhotoPart& part) {
        const QRect more = QRect(QPoint(needed.x1, needed.y1), QPoint(needed.x2, needed.y2))
                         | parts.rect();
        if (!parts.decode(more))
            return false;
        part = parts.part();
        return true;
    };
    PixelRect needed;
    int neededMargin = 0;
    const PartFill filled = inpaintPart(parts.part(), layers, levelCount, cancelFlag,
                                        progressHook, levelsDone, needed, neededMargin, widen,
                                        initialMargin);
    result.decoded = parts.decoded();
    result.parts = parts.parts();
    if (filled == PartFill::Cancelled) {
        result.outcome = JpegBlocksFill::Cancelled;
        return result;
    }
    if (filled == PartFill::NeedsMore) {
        result.why = parts.why().isEmpty()
            ? QStringLiteral("the fill reads pixels the decoded part does not hold")
            : parts.why();
        return result;
    }

    // The blocks of the MCUs under the mask, from the filled part, in the
    // frame the file stores (as saveJpegKeepingBlocks() turns them).
    const QImage storedMask = inStoredFrame(maskBandOf(layers), orientation);
    const QPoint storedMaskOffset = turnedRect(maskArea, upright, orientation, false).topLeft();
    const QRect touched = jpeg.touchedArea(storedMask, storedMaskOffset);
    if (!touched.isEmpty()) {
        const QRect touchedUpright = turnedRect(touched, upright, orientation, true);
        if (!parts.rect().contains(touchedUpright)) {
            result.why = QStringLiteral("the decoded part does not hold the blocks to replace");
            return result;
        }
        QImage piece = parts.image().copy(touchedUpright.translated(-parts.rect().topLeft()));
        if (piece.isNull())
            throw std::bad_alloc();
        const QImage storedPiece = inStoredFrame(piece, orientation);
        if (!jpeg.replaceMaskedBlocks(storedPiece, touched.topLeft(), storedMask,
                                      storedMaskOffset, &result.why))
            return result;
    }
    result.outcome = JpegBlocksFill::Replaced;
    return result;
}

} // namespace tessaly
