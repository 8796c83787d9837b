#include "app/imagefile.h"

#include "app/atomicwrite.h"
#include "app/bmpfile.h"
#include "app/jpegblocksource.h"
#include "app/tifffile.h"

#include <QBuffer>
#include <QByteArray>
#include <QColorSpace>
#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QTransform>

#include <algorithm>

namespace tessaly {

namespace {

// The quarter turns and mirror of orientation @p orientation that turned()
// makes, in the order it makes them; false for 1 and unknown values.
bool turnOf(long orientation, int* degrees, bool* mirror)
{
    *degrees = 0;
    *mirror = false;
    switch (orientation) {
    case 2: *mirror = true; return true;
    case 3: *degrees = 180; return true;
    case 4: *degrees = 180; *mirror = true; return true;
    case 5: *degrees = 90; *mirror = true; return true;
    case 6: *degrees = 90; return true;
    case 7: *degrees = 270; *mirror = true; return true;
    case 8: *degrees = 270; return true;
    default: return false;
    }
}

/**
 * @p image, stored with Exif orientation @p orientation, as it is seen: turned
 * clockwise on screen (y grows downwards) by 180 (3), 90 (6) or 270 (8)
 * degrees, mirrored left to right (2), upside down (4), about its main
 * diagonal (5: a quarter turn and a mirror) or its other diagonal (7).
 * With @p back, the other way: a seen image as the file stores it. Unknown
 * values leave it as it is. The colour space is kept, which
 * QImage::transformed drops.
 */
QImage turned(const QImage& image, long orientation, bool back)
{
    int degrees = 0;
    bool mirror = false;
    if (!turnOf(orientation, &degrees, &mirror))
        return image;
    const QColorSpace colorSpace = image.colorSpace();
    // Exact quarter turns and mirrors, one after the other: each keeps the
    // pixel format, which one transform of both would not. Back, the same
    // steps are undone in the opposite order.
    const auto turn = [degrees, back](const QImage& from) {
        return degrees ? from.transformed(QTransform().rotate(back ? 360 - degrees : degrees),
                                          Qt::FastTransformation)
                       : from;
    };
    QImage result = back ? image : turn(image);
    if (mirror)
        result = result.mirrored(true, false);
    if (back)
        result = turn(result);
    if (result.colorSpace() != colorSpace)
        result.setColorSpace(colorSpace);
    return result;
}

// The format a file name's suffix names, among those the program writes;
// empty for any other suffix (".jfif", ".jpe") and for a name without one.
QByteArray formatOfSuffix(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg"))
        return QByteArrayLiteral("jpeg");
    if (suffix == QLatin1String("png"))
        return QByteArrayLiteral("png");
    if (suffix == QLatin1String("tif") || suffix == QLatin1String("tiff"))
        return QByteArrayLiteral("tiff");
    if (suffix == QLatin1String("bmp"))
        return QByteArrayLiteral("bmp");
    return QByteArray();
}

// The image as the format stores it: 1-bit BMP and TIFF files stay 1-bit
// when the result still has no more than their two colours.
QImage inStoredDepth(const QImage& image, const StoredFormat& source, bool sourceWasIndexed)
{
    if (!sourceWasIndexed)
        return image;
    const QImage indexed = image.format() == QImage::Format_Indexed8
        ? image : image.convertToFormat(QImage::Format_Indexed8);
    if (source.bitsPerPixel == 1 && indexed.colorCount() <= 2) {
        QVector<QRgb> table = indexed.colorTable();
        while (table.size() < 2)
            table << qRgb(0, 0, 0);
        // Nearest colour of the two, without dithering: every pixel is one
        // of them already.
        return image.convertToFormat(QImage::Format_Mono, table, Qt::ThresholdDither);
    }
    return indexed;
}

// @p image encoded as @p format; empty with @p error set on failure.
QByteArray encodeImage(const QImage& image, const QByteArray& format, int quality,
                       const StoredFormat& source, bool bigEndian, QString* error)
{
    if (format == "tiff") {
        // A TIFF source keeps its compression; other results are stored plain.
        const int compression = source.format == "tiff" ? source.compression : 1;
        return encodeTiff(image, compression, quality, error, bigEndian,
                          source.format == "tiff" ? source.pageCount : 1);
    }
    if (format == "bmp" && source.format == "bmp" && source.bitsPerPixel == 32) {
        QByteArray bytes = encodeBmp32(image);
        if (bytes.isEmpty())
            *error = QStringLiteral("too large for a BMP file");
        return bytes;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    if (!writer.write(image)) {
        *error = writer.errorString();
        return QByteArray();
    }
    return bytes;
}

} // namespace

QImage loadImage(const QString& path, ExifMetadata& metadata, ReadStatus* status,
                 StoredFormat* stored)
{
    QByteArray format;
    // The file's version before and after the read: when they agree, the
    // pixels are that version's, and a step that reads the file again (a
    // JPEG result keeping its blocks) can tell whether it still has it.
    const FileVersion before = fileVersionOf(path);
    QImage image = readImageFile(path, &format, status, stored);
    if (image.isNull())
        return QImage();
    if (stored)
        stored->version = before.sameAs(fileVersionOf(path)) ? before : FileVersion();
    // The records come back with orientation 1: the pixels are turned to
    // match, as the file says they are to be seen.
    return turned(image, metadata.read(path, format), false);
}

bool saveImage(const QImage& image, const QString& path, int quality,
               const ExifMetadata& sourceMetadata, bool sourceWasIndexed,
               const MessageSink& onError, const StoredFormat& source, QString* reason)
{
    // Every output name of a run carries its source's suffix, so the
    // source's format is the one to write: a PNG named .jpg stays a PNG, and
    // "scan-inpainted" or a ".jfif" name, which name no writer, come out
    // as their sources are. Without a source the suffix decides.
    const QByteArray format = source.format.isEmpty() ? formatOfSuffix(path) : source.format;
    QString why = writeRefusal(source, path);
    bool ok = why.isEmpty();
    // A TIFF file of several pages: the result is its filled first page
    // followed by the others, copied from the file as it is now.
    const bool otherPages = ok && format == "tiff" && source.pageCount > 1;
    QByteArray sourceBytes;
    if (otherPages) {
        QFile file(source.path);
        if (file.open(QIODevice::ReadOnly))
            sourceBytes = file.readAll();
        if (sourceBytes.isEmpty()) {
            why = QStringLiteral("the other pages of %1 cannot be read: %2")
                      .arg(source.path, openErrorText(file));
            ok = false;
        }
    }
    QByteArray bytes;
    if (ok) {
        const QImage written = inStoredDepth(image, source, sourceWasIndexed);
        bytes = encodeImage(written, format, quality, source, sourceBytes.startsWith("MM"), &why);
        ok = !bytes.isEmpty();
        if (!ok && why.isEmpty())
            why = QStringLiteral("the %1 encoder failed").arg(QString::fromLatin1(format).toUpper());
    }
    if (ok)
        sourceMetadata.writeInto(bytes, format, path);
    if (ok && otherPages) {
        int previews = 0;
        bytes = withOtherPages(bytes, sourceBytes, &why, &previews);
        // Never fewer pages than the source had (less its previews).
        const TiffLayout joined = tiffLayoutOf(reinterpret_cast<const uchar*>(bytes.constData()),
                                               bytes.size());
        const int expected = source.pageCount - previews;
        if (!bytes.isEmpty() && joined.pageCount != expected)
            why = QStringLiteral("only %1 of its %2 pages could be kept")
                      .arg(joined.pageCount)
                      .arg(expected);
        ok = !bytes.isEmpty() && joined.pageCount == expected;
    }
    if (ok)
        ok = writeFileAtomically(path, bytes, &why, source.path);
    if (!ok) {
        qDebug() << "not written:" << path << why;
        if (reason)
            *reason = why;
        if (onError)
            onError(cannotWriteMessage(path, why));
    }
    return ok;
}

QImage inStoredFrame(const QImage& image, long orientation)
{
    return turned(image, orientation, true);
}

QImage inUprightFrame(const QImage& image, long orientation)
{
    return turned(image, orientation, false);
}

namespace {

// Where pixel @p p of a photo seen upright (of @p upright size) lies in the
// frame its file stores with Exif orientation @p orientation, or the other
// way with @p toUpright: the turns turned() makes, as coordinates.
QPoint turnedPoint(QPoint p, QSize upright, long orientation, bool toUpright)
{
    int degrees = 0;
    bool mirror = false;
    if (!turnOf(orientation, &degrees, &mirror))
        return p;
    // The stored frame's size.
    const bool across = degrees == 90 || degrees == 270;
    const int ws = across ? upright.height() : upright.width();
    const int hs = across ? upright.width() : upright.height();
    if (toUpright) {
        // Turned clockwise by the degrees, then mirrored left to right.
        QPoint r = p;
        if (degrees == 90)
            r = QPoint(hs - 1 - p.y(), p.x());
        else if (degrees == 180)
            r = QPoint(ws - 1 - p.x(), hs - 1 - p.y());
        else if (degrees == 270)
            r = QPoint(p.y(), ws - 1 - p.x());
        return mirror ? QPoint(upright.width() - 1 - r.x(), r.y()) : r;
    }
    const QPoint r = mirror ? QPoint(upright.width() - 1 - p.x(), p.y()) : p;
    if (degrees == 90)
        return QPoint(r.y(), hs - 1 - r.x());
    if (degrees == 180)
        return QPoint(ws - 1 - r.x(), hs - 1 - r.y());
    if (degrees == 270)
        return QPoint(ws - 1 - r.y(), r.x());
    return r;
}

} // namespace

QRect turnedRect(const QRect& rect, QSize upright, long orientation, bool toUpright)
{
    if (rect.isEmpty())
        return rect;
    const QPoint a = turnedPoint(rect.topLeft(), upright, orientation, toUpright);
    const QPoint b = turnedPoint(rect.bottomRight(), upright, orientation, toUpright);
    return QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                 QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
}

KeptJpeg saveJpegKeepingBlocks(const QImage& filled, const QImage& maskLayer, const QString& path,
                               const ExifMetadata& sourceMetadata, const StoredFormat& source,
                               QString* reason, QPoint maskOffset)
{
    QString why;
    const auto notApplicable = [&why, reason, &path] {
        qDebug() << "JPEG blocks not kept for" << path << ":" << why;
        if (reason)
            *reason = why;
        return KeptJpeg::NotApplicable;
    };
    if (source.format != "jpeg" || formatOfSuffix(path) == "png" || formatOfSuffix(path) == "tiff"
        || formatOfSuffix(path) == "bmp") {
        why = QStringLiteral("not a JPEG photo written as JPEG");
        return notApplicable();
    }
    // The coefficients come from the file read again: it must still be the
    // version whose pixels were filled, or its blocks would be mixed with
    // another photo's fill. The version is taken from the open file, before
    // and after reading it.
    QFile file(source.path);
    QByteArray bytes;
    FileVersion opened;
    if (file.open(QIODevice::ReadOnly)) {
        opened = fileVersionOfDescriptor(file.handle());
        bytes = file.readAll();
    }
    if (bytes.isEmpty()) {
        why = QStringLiteral("the photo cannot be read again: %1").arg(openErrorText(file));
        return notApplicable();
    }
    if (!source.version.known || !opened.sameAs(source.version)
        || !opened.sameAs(fileVersionOfDescriptor(file.handle()))) {
        why = QStringLiteral("the photo changed since it was read");
        return notApplicable();
    }
    file.close();
    const std::unique_ptr<JpegBlockSource> blocks = readJpegBlocks(bytes, &why);
    if (!blocks)
        return notApplicable();
    JpegBlockSource& jpeg = *blocks;
    // Only the hole's part of the mask and the pixels of the MCUs it
    // touches are turned into the frame the file stores: a photo-sized copy
    // would cost as much memory as the photo.
    const long orientation = sourceMetadata.storedOrientation();
    const QSize upright = filled.size();
    const QRect maskRect(maskOffset, maskLayer.size());
    if (turnedRect(QRect(QPoint(0, 0), upright), upright, orientation, false).size()
            != jpeg.size()
        || !QRect(QPoint(0, 0), upright).contains(maskRect)) {
        why = QStringLiteral("the photo's size is not the filled photo's");
        return notApplicable();
    }
    const QImage storedMask = inStoredFrame(maskLayer, orientation);
    const QPoint storedMaskOffset = turnedRect(maskRect, upright, orientation, false).topLeft();
    const QRect touched = jpeg.touchedArea(storedMask, storedMaskOffset);
    const QImage storedPart = touched.isEmpty()
        ? QImage()
        : inStoredFrame(filled.copy(turnedRect(touched, upright, orientation, true)), orientation);
    if (!jpeg.replaceMaskedBlocks(storedPart, touched.topLeft(), storedMask, storedMaskOffset,
                                  &why))
        return notApplicable();
    bytes = jpeg.write(&why);
    if (bytes.isEmpty())
        return notApplicable();
    sourceMetadata.writeInto(bytes, "jpeg", path, true);
    if (!writeFileAtomically(path, bytes, &why, source.path)) {
        qDebug() << "not written:" << path << why;
        if (reason)
            *reason = why;
        return KeptJpeg::NotWritten;
    }
    return KeptJpeg::Written;
}

QString writeRefusal(const StoredFormat& source, const QString& path)
{
    // The other pages are copied from the source file, counted up to a
    // limit: what cannot be kept whole is not filled.
    if (source.format == "tiff" && source.pageCount > 1
        && (source.path.isEmpty() || source.pageCount >= MaxTiffPages))
        return QStringLiteral("a TIFF file of %1%2 pages, whose other pages cannot be kept")
            .arg(source.pageCount >= MaxTiffPages ? QStringLiteral("at least ") : QString())
            .arg(source.pageCount);
    if (source.format.isEmpty() && formatOfSuffix(path).isEmpty()) {
        const QString suffix = QFileInfo(path).suffix();
        return suffix.isEmpty() ? QStringLiteral("no image format for a name without a suffix")
                                : QStringLiteral("no writer for the suffix .%1").arg(suffix);
    }
    return QString();
}

QString cannotWriteMessage(const QString& path, const QString& reason)
{
    const QString message =
        QCoreApplication::translate("MainWindow", "Cannot write file %1.").arg(path);
    if (reason.isEmpty())
        return message;
    // The reason follows as a sentence of its own, in the words of the system
    // or decoder: "... out.jpg. Permission denied".
    QString sentence = reason;
    sentence[0] = sentence[0].toUpper();
    return message + QLatin1Char(' ') + sentence;
}

} // namespace tessaly
