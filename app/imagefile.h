#pragma once

#include "app/exifmetadata.h"
#include "app/imagedecoding.h"

#include <QImage>
#include <QRect>
#include <QString>

#include <functional>

namespace tessaly {

/// Receives a message for the user (on the calling thread).
using MessageSink = std::function<void(const QString&)>;

/**
 * @brief Reads an image file and turns it upright by its Exif orientation.
 *
 * @p metadata receives the file's Exif records without the thumbnail and with
 * the orientation set to 1. The image keeps the colour space read from the
 * file, also when turned. Metadata errors are never reported: the image comes
 * back as far as it was treated.
 * @param status receives why the file cannot be read, or that it is damaged
 *        (then the image shows what could be decoded, and a run passes it over).
 * @param stored receives how the file was stored, for saveImage().
 * @return the image in the format the reader produced, or a null image when the
 *         file cannot be read (then @p metadata is left as it was).
 */
QImage loadImage(const QString& path, ExifMetadata& metadata, ReadStatus* status = nullptr,
                 StoredFormat* stored = nullptr);

/**
 * @brief Writes @p image to @p path in the format its suffix names, then adds
 * @p sourceMetadata's Exif and the two IPTC datasets naming the program.
 *
 * The file is written in full to a temporary file in the destination folder
 * and renamed over @p path only when both steps are done, so an existing file
 * is never left truncated and no temporary file stays behind. An existing
 * file's permissions are kept. The output has no XMP; the ICC profile of the
 * image's colour space is kept. Safe to call on several threads at once.
 *
 * @param quality JPEG quality 10..100; PNG takes it as compression level
 *        (100 - quality) * 9 / 91.
 * @param sourceWasIndexed write 8-bit indexed colours (the source had them).
 * @param onError receives "Cannot write file %1." and the reason when the
 *        file cannot be written.
 * @param source how the source was stored: the result is written the same
 *        way when @p path names the source's format, or names no format
 *        this program writes.
 * @param reason receives why the file could not be written.
 * @return true when the image file was written, whatever became of the metadata.
 */
bool saveImage(const QImage& image, const QString& path, int quality,
               const ExifMetadata& sourceMetadata, bool sourceWasIndexed,
               const MessageSink& onError, const StoredFormat& source = StoredFormat(),
               QString* reason = nullptr);

/// What became of a result written by saveJpegKeepingBlocks().
enum class KeptJpeg {
    Written,       ///< written whole, its blocks away from the hole unchanged
    NotApplicable, ///< the source cannot be kept so: write it with saveImage()
    NotWritten,    ///< the file could not be written
};

/**
 * @brief Writes the result of a JPEG photo keeping every block of its
 * coefficients that lies away from the hole, bit for bit.
 *
 * @p filled is the photo as loadImage() gave it (upright), filled under
 * @p maskLayer (8- or 32-bit, upright, non-zero pixels masked). Both are turned back
 * into the frame the source file stores, and only the MCUs touching the mask
 * are coded anew, with the source's tables and sampling (LosslessJpeg). The
 * source is read again from @p source's path, and taken only while it is
 * still the version loadImage() read (StoredFormat::version): a photo
 * changed since is NotApplicable, and its result is written from the
 * filled pixels. The metadata follows
 * saveImage()'s rules, except that the Exif orientation stays as the source
 * stored it, as the pixels do: the result looks the same in every viewer.
 * The file is replaced whole or not at all, as by saveImage().
 *
 * @param reason receives why the path does not apply (NotApplicable) or
 *        why the file could not be written (NotWritten).
 * @param maskOffset where @p maskLayer's top-left pixel lies in the upright
 *        photo: the mask may cover only the part that holds the hole.
 *        Only the pixels of the MCUs it touches are taken from @p filled.
 */
KeptJpeg saveJpegKeepingBlocks(const QImage& filled, const QImage& maskLayer, const QString& path,
                               const ExifMetadata& sourceMetadata, const StoredFormat& source,
                               QString* reason, QPoint maskOffset = QPoint());

/// @p image as a file of Exif orientation @p orientation stores it: the
/// inverse of the turn loadImage() makes. Unknown values leave it as it is.
QImage inStoredFrame(const QImage& image, long orientation);

/// @p image, stored with Exif orientation @p orientation, turned upright as
/// loadImage() turns it.
QImage inUprightFrame(const QImage& image, long orientation);

/// Where @p rect of a photo seen upright (@p upright is its size) lies in
/// the frame a file of Exif orientation @p orientation stores, or the other
/// way with @p toUpright: the turns of inUprightFrame(), as coordinates.
QRect turnedRect(const QRect& rect, QSize upright, long orientation, bool toUpright);

/// Why the result of a source stored as @p source cannot be written to
/// @p path, known before the fill; empty when nothing stands in the way.
QString writeRefusal(const StoredFormat& source, const QString& path);

/// The message shown when @p path cannot be written, translated in the main
/// window's context, followed by @p reason when given.
QString cannotWriteMessage(const QString& path, const QString& reason = QString());

} // namespace tessaly
