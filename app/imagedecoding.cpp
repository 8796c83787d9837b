#include "app/imagedecoding.h"

#include "app/jpegreader.h"
#include "app/jpegscans.h"
#include "app/photomemory.h"
#include "app/tifffile.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtEndian>

#include <cstring>
#include <memory>

namespace tessaly {

QByteArray imageFormatOf(const QByteArray& head)
{
    const auto startsWith = [&head](const char* magic, int length) {
        return head.size() >= length && std::memcmp(head.constData(), magic, std::size_t(length)) == 0;
    };
    if (startsWith("\xFF\xD8\xFF", 3))
        return QByteArrayLiteral("jpeg");
    if (startsWith("\x89PNG\r\n\x1A\n", 8))
        return QByteArrayLiteral("png");
    if (startsWith("II*\0", 4) || startsWith("MM\0*", 4))
        return QByteArrayLiteral("tiff");
    if (startsWith("BM", 2))
        return QByteArrayLiteral("bmp");
    return QByteArray();
}

namespace {

// Whether a file of @p fileSize bytes can hold the image of @p size its header
// announces. Decoders fill in what a cut-short file lacks, so without this a
// file of a few bytes could cost the memory and time of a huge image.
bool couldHold(const QByteArray& format, const QByteArray& head, qint64 fileSize, QSize size)
{
    const qint64 pixels = qint64(size.width()) * size.height();
    if (format == "bmp" && head.size() >= 34) {
        const auto u16 = [&head](int at) { return qFromLittleEndian<quint16>(head.constData() + at); };
        const auto u32 = [&head](int at) { return qFromLittleEndian<quint32>(head.constData() + at); };
        const bool core = u32(14) == 12; // the oldest header: no compression
        const quint32 bits = core ? u16(24) : u16(28);
        const quint32 compression = core ? 0 : u32(30);
        if (compression == 0 || compression == 3) { // rows stored as they are
            const qint64 row = (qint64(size.width()) * bits + 31) / 32 * 4;
            return fileSize >= qint64(u32(10)) + row * size.height();
        }
        return fileSize * 256 >= pixels; // run-length coded: 255 pixels in two bytes
    }
    if (format == "jpeg")
        return fileSize * 1024 >= pixels; // every 8 x 8 block takes some bits
    if (format == "png")
        return fileSize * 16384 >= pixels; // deflate packs at most 1032 bytes in one
    return true;
}

// Whether every chunk of the PNG stream @p data before its image data lies
// within the file, as a whole file's do.
bool pngChunksFit(const uchar* data, qint64 size)
{
    qint64 at = 8;
    while (at + 8 <= size) {
        const qint64 length = qFromBigEndian<quint32>(data + at);
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0)
            return true;
        at += 12 + length;
        if (at > size)
            return false;
    }
    return true;
}

// The decoder's reason, or a plain one when it gives none.
QString readerErrorText(const QImageReader& reader)
{
    // Qt's generic texts say nothing a user could act on.
    const QString text = reader.errorString();
    if (text.isEmpty() || text == QLatin1String("Unknown error")
        || text == QLatin1String("Unable to read image data"))
        return QStringLiteral("damaged or cut-short %1 data")
            .arg(QString::fromLatin1(reader.format()).toUpper());
    return text;
}

} // namespace

QString openErrorText(const QFile& file)
{
    const QString text = file.errorString();
    return text.isEmpty() ? QStringLiteral("cannot be opened") : text;
}

QImage readImageFile(const QString& path, QByteArray* format, ReadStatus* status,
                     StoredFormat* stored)
{
    ReadStatus unused;
    ReadStatus& result = status ? *status : unused;
    result = ReadStatus();
    const auto refuse = [&result](const QString& why) {
        result.error = why;
        return QImage();
    };
    // Opening a FIFO would wait for a writer, and a device could be read
    // for ever: only regular files are opened.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        qDebug() << "not a regular file:" << path;
        return refuse(info.isDir() ? QStringLiteral("a folder, not a file")
                                   : QStringLiteral("not a regular file"));
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        qDebug() << "cannot open" << path << file.errorString();
        return refuse(openErrorText(file));
    }
    const QByteArray head = file.peek(64);
    const QByteArray kind = imageFormatOf(head);
    if (kind.isEmpty()) {
        qDebug() << "not a JPEG, PNG, TIFF or BMP file:" << path;
        return refuse(QStringLiteral("not a JPEG, PNG, TIFF or BMP file"));
    }
    StoredFormat how;
    how.format = kind;
    how.path = path;
    if (kind == "bmp" && head.size() >= 30)
        how.bitsPerPixel = qFromLittleEndian<quint16>(
            head.constData() + (qFromLittleEndian<quint32>(head.constData() + 14) == 12 ? 24 : 28));

    // JPEG, PNG and TIFF files are looked at in a mapping of the whole file.
    const qint64 fileSize = file.size();
    const uchar* data = nullptr;
    if ((kind == "jpeg" || kind == "tiff" || kind == "png") && fileSize > 0)
        data = file.map(0, fileSize);
    struct Unmap {
        QFile& file;
        const uchar* data;
        ~Unmap()
        {
            if (data)
                file.unmap(const_cast<uchar*>(data));
        }
    } unmap{file, data};

    if (kind == "jpeg" && data) {
        // Every scan of a progressive image is one more pass over the whole
        // image, so a small file with very many scans could keep the decoder
        // busy for minutes. Photos have about ten.
        const int scans = jpegScanCount(data, fileSize);
        if (scans > MaxJpegScans) {
            qDebug() << "refused:" << path << "has" << scans << "scans";
            return refuse(QStringLiteral("a JPEG file of %1 scans, more than %2")
                              .arg(scans).arg(MaxJpegScans));
        }
    }
    if (kind == "png" && data && !pngChunksFit(data, fileSize)) {
        // libpng would allocate (and clear) what such a chunk announces, up
        // to 2 GiB, for a file of a few bytes.
        qDebug() << "refused:" << path << "has a chunk past its end";
        return refuse(QStringLiteral("damaged PNG file: a chunk runs past its end"));
    }
    if (kind == "tiff" && data) {
        const TiffLayout layout = tiffLayoutOf(data, fileSize);
        how.compression = layout.compression;
        how.bitsPerPixel = layout.bitsPerPixel;
        how.pageCount = qMax(1, layout.pageCount);
    }

    // Only the reader of the recognised format runs, whatever the name's
    // suffix says: libjpeg for JPEG files, whose warnings tell a damaged
    // file, Qt's readers for the others. The only turn is the one loadImage
    // makes: Qt's TIFF reader would otherwise apply the orientation itself.
    std::unique_ptr<JpegReader> jpeg;
    std::unique_ptr<QImageReader> reader;
    QSize size;
    QImage::Format pixelFormat = QImage::Format_Invalid;
    if (kind == "jpeg") {
        jpeg = std::make_unique<JpegReader>(data, data ? fileSize : 0);
        if (!jpeg->readHeader()) {
            qDebug() << "refused:" << path << jpeg->errorString();
            return refuse(jpeg->errorString());
        }
        size = jpeg->size();
        pixelFormat = jpeg->format();
    } else {
        reader = std::make_unique<QImageReader>(&file, kind);
        reader->setAutoDetectImageFormat(false);
        reader->setAutoTransform(false);
        size = reader->size();
        pixelFormat = reader->imageFormat();
        if (!size.isValid()) {
            qDebug() << "refused:" << path << "has size" << size;
            return refuse(readerErrorText(*reader));
        }
    }
    if (qint64(size.width()) * size.height() > MaxImagePixels) {
        qDebug() << "refused:" << path << "has size" << size;
        return refuse(QStringLiteral("%1 × %2 pixels, more than %3 million")
                          .arg(size.width()).arg(size.height()).arg(MaxImagePixels / 1000000));
    }
    if (!couldHold(kind, head, fileSize, size)) {
        qDebug() << "refused:" << path << "is too short for its size" << size;
        return refuse(QStringLiteral("the file is too short for its %1 × %2 pixels")
                          .arg(size.width()).arg(size.height()));
    }
    // The readers decode into an image of the right size and format when
    // given one. Qt's BMP reader leaves the pixels a run-length coded file
    // skips or lacks as they were: in a new image they come out as colour 0.
    // The JPEG reader writes every row, a cut-short file's included, or
    // fails, so its image need not be cleared first.
    QImage image = newImage(size, pixelFormat,
                            jpeg ? NewPixels::Overwritten : NewPixels::Cleared);
    if (image.isNull())
        return refuse(QStringLiteral("not enough memory for %1 × %2 pixels")
                          .arg(size.width()).arg(size.height()));
    if (jpeg) {
        if (!jpeg->read(image)) {
            qDebug() << "cannot read" << path << jpeg->errorString();
            return refuse(jpeg->errorString());
        }
        if (jpeg->damaged()) {
            // What could be decoded is shown; a run passes the file over.
            qDebug() << "damaged:" << path << jpeg->warning();
            result.damaged = true;
            result.error = jpeg->warning();
        }
    } else if (!reader->read(&image) || image.isNull()) {
        qDebug() << "cannot read" << path << reader->errorString();
        return refuse(readerErrorText(*reader));
    }
    if (format)
        *format = kind;
    if (stored)
        *stored = how;
    return image;
}

} // namespace tessaly
