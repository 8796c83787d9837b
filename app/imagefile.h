#pragma once

#include "app/exifmetadata.h"
#include "app/imagedecoding.h"

#include <QImage>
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

/// Why the result of a source stored as @p source cannot be written to
/// @p path, known before the fill; empty when nothing stands in the way.
QString writeRefusal(const StoredFormat& source, const QString& path);

/// The message shown when @p path cannot be written, translated in the main
/// window's context, followed by @p reason when given.
QString cannotWriteMessage(const QString& path, const QString& reason = QString());

} // namespace tessaly
