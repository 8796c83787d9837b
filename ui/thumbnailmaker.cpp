/*
 * Works out everything a thumbnail job reports about one photo. It checks the path, skips photos
 * the cache has seen fail, learns the format and stored size from the header, and reads the Exif
 * orientation to give the upright size. A valid cached thumbnail ends the job there. Otherwise the
 * photo is decoded, JPEG at reduced scale and other formats through the program's reader, then
 * shrunk, turned upright, made 32-bit and stored. The cancel flag is checked between the costlier
 * steps.
 */
#include "ui/thumbnailmaker.h"

#include "app/exifmetadata.h"
#include "app/imagedecoding.h"
#include "app/jpegscans.h"

#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QTransform>

namespace {

// @p image as seen, when stored with Exif orientation @p orientation: the
// turns and mirrors of the program's image reader, at thumbnail scale.
QImage upright(const QImage& image, long orientation)
{
    // Orientation 1, and any value outside 2 to 8, leaves the image as it is; the rotation comes
    // first and the left-to-right mirror after it.
    int degrees = 0;
    bool mirror = false;
    switch (orientation) {
    case 2: mirror = true; break;
    case 3: degrees = 180; break;
    case 4: degrees = 180; mirror = true; break;
    case 5: degrees = 90; mirror = true; break;
    case 6: degrees = 90; break;
    case 7: degrees = 270; mirror = true; break;
    case 8: degrees = 270; break;
    default: return image;
    }
    QImage result = degrees ? image.transformed(QTransform().rotate(degrees)) : image;
    return mirror ? result.mirrored(true, false) : result;
}

bool swapsSides(long orientation)
{
    // Orientations 5 to 8 turn by a quarter, so a photo stored 4000 × 3000 with orientation 6 is
    // seen as 3000 × 4000.
    return orientation >= 5 && orientation <= 8;
}

// A JPEG photo decoded straight at thumbnail scale (the decoder skips the
// detail it would throw away), after the checks of the program's reader.
QImage readJpegScaled(const QString& path, int edge, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = tessaly::openErrorText(file);
        return QImage();
    }
    const qint64 size = file.size();
    // The scan count is taken from a memory map of the whole file, and the map is released before
    // the reader decodes from the same open file.
    if (const uchar* data = size > 0 ? file.map(0, size) : nullptr) {
        const int scans = tessaly::jpegScanCount(data, size);
        file.unmap(const_cast<uchar*>(data));
        if (scans > tessaly::MaxJpegScans) {
            *error = QStringLiteral("a JPEG file of %1 scans, more than %2")
                         .arg(scans)
                         .arg(tessaly::MaxJpegScans);
            return QImage();
        }
    }
    QImageReader reader(&file, "jpeg");
    reader.setAutoDetectImageFormat(false);
    reader.setAutoTransform(false); // turned below, as the program's reader turns
    const QSize stored = reader.size();
    if (!stored.isValid()) {
        *error = reader.errorString();
        return QImage();
    }
    // Widened to 64 bits so that large stated sizes do not overflow the product before the limit
    // check.
    if (qint64(stored.width()) * stored.height() > tessaly::MaxImagePixels) {
        *error = QStringLiteral("%1 × %2 pixels, more than can be read")
                     .arg(stored.width())
                     .arg(stored.height());
        return QImage();
    }
    // With an edge of 256, a 4000 × 3000 photo is decoded at 256 × 192; one no larger than the
    // edge is decoded whole.
    if (stored.width() > edge || stored.height() > edge)
        reader.setScaledSize(stored.scaled(edge, edge, Qt::KeepAspectRatio));
    QImage image = reader.read();
    if (image.isNull())
        *error = reader.errorString();
    return image;
}

} // namespace

ThumbnailResult makeThumbnail(const QString& path, const ThumbnailCache& cache,
                              ThumbnailCache::Flavour flavour, const std::atomic<bool>& cancel)
{
    ThumbnailResult result;
    result.path = path;
    // Copies the flag into the result, so a caller can tell a stopped job from one that failed.
    const auto stopped = [&result, &cancel] {
        result.cancelled = cancel.load();
        return result.cancelled;
    };

    const QFileInfo info(path);
    if (!info.exists()) {
        result.error = QStringLiteral("No such file or directory");
        return result;
    }
    if (!info.isFile()) {
        result.error = info.isDir() ? QStringLiteral("a folder, not a file")
                                    : QStringLiteral("not a regular file");
        return result;
    }
    const ThumbnailCache::Stamp stamp = ThumbnailCache::stampOf(path);
    if (cache.failedBefore(stamp, &result.error)) {
        if (result.error.isEmpty())
            result.error = QStringLiteral("cannot be read");
        return result;
    }

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.error = tessaly::openErrorText(file);
        return result; // not recorded: permissions may change without the file
    }
    // peek() leaves the file at its start, so the header reader below reads from the first byte.
    const QByteArray format = tessaly::imageFormatOf(file.peek(64));
    QSize stored;
    if (!format.isEmpty()) {
        QImageReader header(&file, format);
        header.setAutoDetectImageFormat(false);
        stored = header.size();
    }
    // Later steps reopen the photo by path.
    file.close();
    if (format.isEmpty() || !stored.isValid()) {
        result.error = format.isEmpty() ? QStringLiteral("not a JPEG, PNG, TIFF or BMP file")
                                        : QStringLiteral("not a readable %1 file")
                                              .arg(QString::fromLatin1(format).toUpper());
        cache.recordFailure(stamp, result.error);
        return result;
    }
    if (stopped())
        return result;

    tessaly::ExifMetadata metadata;
    const long orientation = metadata.read(path, format);
    // Set before the cache lookup, so cached results also carry the upright size.
    result.photoSize = swapsSides(orientation) ? stored.transposed() : stored;

    result.thumbnail = cache.find(stamp, flavour);
    if (!result.thumbnail.isNull()) {
        result.fromCache = true;
        return result;
    }
    if (stopped())
        return result;

    const int edge = ThumbnailCache::edge(flavour);
    QImage image;
    if (format == "jpeg") {
        image = readJpegScaled(path, edge, &result.error);
    } else {
        tessaly::ReadStatus status;
        image = tessaly::readImageFile(path, nullptr, &status);
        result.error = image.isNull() ? status.error : QString();
    }
    if (image.isNull()) {
        if (result.error.isEmpty())
            result.error = QStringLiteral("cannot be read");
        // A header that reads but a photo that does not gives no size to report.
        result.photoSize = QSize();
        cache.recordFailure(stamp, result.error);
        return result;
    }
    // Shrinking before turning keeps the rotation at thumbnail scale; readJpegScaled may already
    // have brought the image within the edge.
    if (image.width() > edge || image.height() > edge)
        image = image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image = upright(image, orientation);
    // The cache holds 8-bit RGB(A) PNG files whatever the photo's depth.
    image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                          : QImage::Format_RGB32);
    result.thumbnail = image;
    // A cancelled job still hands back its thumbnail but leaves the cache unwritten.
    if (!stopped())
        cache.store(stamp, flavour, image, result.photoSize); // a cache: a failed write costs a remake
    return result;
}
