#pragma once

#include <QImage>
#include <QString>

#include <functional>
#include <memory>

namespace tessaly {

/// Receives a message for the user (on the calling thread).
using MessageSink = std::function<void(const QString&)>;

/// Why a file could not be read, or that it was damaged.
struct ReadStatus {
    /// Decoded with corrupt-data warnings (e.g. a cut JPEG): the image holds
    /// what could be decoded; the batch run treats it as unreadable.
    bool damaged = false;
    /// Why it is unreadable or damaged, for the user ("Permission denied",
    /// "not an image file", "Premature end of JPEG file", ...); empty otherwise.
    QString error;
};

/// How an image file was stored, so that its result can be written the same way.
struct StoredFormat {
    QByteArray format;    ///< "jpeg", "png", "tiff", "bmp"; empty when nothing was read
    int bitsPerPixel = 0; ///< BMP, TIFF: bits per pixel as stored (1, 4, 8, 16, 24, 32, ...)
    int compression = 0;  ///< TIFF: its Compression tag (1 none, 5 LZW, 7 JPEG, 8 deflate, ...)
    int pageCount = 1;    ///< TIFF: the images (directories) the file holds
    /// The file read: a result that replaces no file takes its owner,
    /// permissions, extended attributes and ACL, and a TIFF result its
    /// other pages.
    QString path;
};

/**
 * The Exif records of a source image, cleaned for re-use on its result: no
 * thumbnail (IFD1), orientation 1. A value type; exiv2 stays inside
 * imagefile.cpp.
 */
class ExifMetadata {
public:
    ExifMetadata();
    ~ExifMetadata();
    ExifMetadata(const ExifMetadata& other);
    ExifMetadata& operator=(const ExifMetadata& other);
    ExifMetadata(ExifMetadata&&) noexcept;
    ExifMetadata& operator=(ExifMetadata&&) noexcept;

    bool isEmpty() const;
    int count() const;
    void clear();

    /// The record's value as text ("Exif.Image.Orientation" -> "1"), or a
    /// null string when the record is absent.
    QString value(const QString& key) const;

    struct Data;

private:
    std::unique_ptr<Data> d;
    friend QImage loadImage(const QString&, ExifMetadata&, ReadStatus*, StoredFormat*);
    friend bool saveImage(const QImage&, const QString&, int, const ExifMetadata&, bool,
                          const MessageSink&, const StoredFormat&, QString*);
};

/// The most pixels an image file may have to be read: 268 megapixels, 1 GiB
/// as 32-bit pixels. The largest camera photos have about 150 to 200.
constexpr qint64 MaxImagePixels = qint64(1) << 28;

/// The most scans a JPEG file may have to be read. Each scan is one more pass
/// over the image (about 7 ms per 24 megapixels), progressive photos have
/// about ten, and the common encoders write at most 100.
constexpr int MaxJpegScans = 100;

/// Whether a new image's pixels must be 0, or may be left as they were for
/// a reader that writes every pixel.
enum class NewPixels { Cleared, Overwritten };

/// A new image whose pixels are all 0. Photo-sized ones are mapped on their
/// own in transparent huge pages, where the system offers them on request:
/// a fresh 24-megapixel image then costs some fifty page faults instead of
/// 23 000, a good part of a run's time otherwise, and pages never written
/// cost nothing. A null image when the memory cannot be had.
///
/// With NewPixels::Overwritten the memory of an image given up before may be
/// handed on as it is, uncleared: only for a caller that writes every pixel.
QImage newImage(QSize size, QImage::Format format, NewPixels pixels = NewPixels::Cleared);

/// The format named by a file's first bytes: "jpeg", "png", "tiff", "bmp", or
/// empty for any other kind of file.
QByteArray imageFormatOf(const QByteArray& head);

/// The number of scans in the JPEG stream @p data (up to its end-of-image
/// marker, or the end of the data).
int jpegScanCount(const uchar* data, qint64 size);

/**
 * @brief Decodes an image file, refusing what the program does not read.
 *
 * Only JPEG, PNG, TIFF and BMP files are read, recognised by their content
 * whatever their name says; their format's decoder is the only one that sees
 * the file. Images larger than MaxImagePixels are refused before their pixels
 * are allocated, as are files too short for the size they announce (cut-short
 * files would be filled in by the decoder) and JPEG files of more than
 * MaxJpegScans scans.
 * @param format receives the format read ("jpeg", "png", "tiff" or "bmp").
 * @param status receives why the file is unreadable, or that it is damaged:
 *        then the image holds what could be decoded.
 * @param stored receives how the file was stored.
 * @return the decoded image, unturned, or a null image.
 */
QImage readImageFile(const QString& path, QByteArray* format = nullptr,
                     ReadStatus* status = nullptr, StoredFormat* stored = nullptr);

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
