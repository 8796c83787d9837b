#pragma once

#include "app/fileversion.h"

#include <QByteArray>
#include <QImage>
#include <QString>

class QFile;

namespace tessaly {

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
    /// The file's version as loadImage() read it; not known when it changed
    /// while it was read. A step that reads the file again checks it first.
    FileVersion version;
};

/// The most pixels an image file may have to be read: 268 megapixels, 1 GiB
/// as 32-bit pixels. The largest camera photos have about 150 to 200.
constexpr qint64 MaxImagePixels = qint64(1) << 28;

/// The format named by a file's first bytes: "jpeg", "png", "tiff", "bmp", or
/// empty for any other kind of file.
QByteArray imageFormatOf(const QByteArray& head);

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

/// Why @p file could not be opened, in the system's words ("Permission
/// denied", "No such file or directory").
QString openErrorText(const QFile& file);

} // namespace tessaly
