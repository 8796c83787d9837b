// Files from unknown sources: what the program refuses to read, and hostile
// structures it must read, fill and write without harm.

#include "app/batchrun.h"
#include "app/bmpfile.h"
#include "app/imagefile.h"
#include "app/jpegscans.h"
#include "app/maskfile.h"
#include "app/tifffile.h"
#include "tests/app/runinputsfixture.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

using namespace tessaly;

namespace {

QImage picture(QSize size = QSize(64, 48))
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(x * 4 % 256, y * 5 % 256, (x + y) * 3 % 256));
    return image;
}

QByteArray encoded(const QImage& image, const char* format, bool progressive = false)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setProgressiveScanWrite(progressive);
    writer.setQuality(90);
    writer.write(image);
    return bytes;
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

void putU16(QByteArray& bytes, int at, quint16 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

void putU32(QByteArray& bytes, int at, quint32 value)
{
    qToLittleEndian(value, bytes.data() + at);
}

// One little-endian TIFF directory entry.
QByteArray entry(quint16 tag, quint16 type, quint32 count, quint32 value)
{
    QByteArray bytes(12, '\0');
    putU16(bytes, 0, tag);
    putU16(bytes, 2, type);
    putU32(bytes, 4, count);
    putU32(bytes, 8, value);
    return bytes;
}

// A directory at @p at of @p entries, followed by the offset of the next one.
QByteArray directory(const QList<QByteArray>& entries, quint32 next)
{
    QByteArray bytes(2, '\0');
    putU16(bytes, 0, quint16(entries.size()));
    for (const QByteArray& e : entries)
        bytes += e;
    QByteArray tail(4, '\0');
    putU32(tail, 0, next);
    return bytes + tail;
}

enum : quint16 { Short = 3, Long = 4, Ascii = 2, Rational = 5, Undefined = 7 };
enum : quint16 {
    Make = 0x010F, Orientation = 0x0112, XResolution = 0x011A,
    ExifPointer = 0x8769, MakerNote = 0x927C
};

// Exif structures as broken or hostile files carry them.
enum class HostileExif {
    LoopingDirectories,   // IFD0 names itself as the next and as the Exif IFD
    OffsetsOutOfRange,    // values and the next IFD far past the end
    EntryCountTooLarge,   // 65535 entries announced, two present
    HugeMakerNote,        // 60 000 bytes of maker note parsed by its make
    ExifPointerPastEnd,
};

QByteArray hostileTiffHeader(HostileExif kind)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    switch (kind) {
    case HostileExif::LoopingDirectories:
        tiff += directory({entry(Orientation, Short, 1, 6), entry(ExifPointer, Long, 1, 8)}, 8);
        break;
    case HostileExif::OffsetsOutOfRange:
        tiff += directory({entry(Make, Ascii, 1000, 0x7FFFFFF0), entry(Orientation, Short, 1, 3),
                           entry(XResolution, Rational, 1, 0xFFFFFFF0)},
                          0x10000000);
        break;
    case HostileExif::EntryCountTooLarge: {
        QByteArray ifd = directory({entry(Orientation, Short, 1, 8), entry(Make, Ascii, 4, 0)}, 0);
        putU16(ifd, 0, 0xFFFF);
        tiff += ifd;
        break;
    }
    case HostileExif::HugeMakerNote: {
        // IFD0 (Make, Exif pointer) at 8, the make text, the Exif IFD, the note.
        const QByteArray make("Canon\0", 6);
        const quint32 makeAt = 8 + 2 + 2 * 12 + 4;
        const quint32 exifAt = makeAt + quint32(make.size());
        const quint32 noteAt = exifAt + 2 + 12 + 4;
        tiff += directory({entry(Make, Ascii, quint32(make.size()), makeAt),
                           entry(ExifPointer, Long, 1, exifAt)},
                          0);
        tiff += make;
        tiff += directory({entry(MakerNote, Undefined, 60000, noteAt)}, 0);
        QByteArray note(60000, '\0');
        for (int i = 0; i < note.size(); ++i)
            note[i] = char(i * 131 % 251); // entry counts, tags and offsets of any size
        tiff += note;
        break;
    }
    case HostileExif::ExifPointerPastEnd:
        tiff += directory({entry(ExifPointer, Long, 1, 0xFFFFFF00), entry(Orientation, Short, 1, 1)},
                          0);
        break;
    }
    return tiff;
}

// A JPEG file whose APP1 segment carries @p tiff as its Exif.
QByteArray jpegWithExif(const QImage& image, const QByteArray& tiff)
{
    const QByteArray jpeg = encoded(image, "jpg");
    const QByteArray payload = QByteArray("Exif\0\0", 6) + tiff;
    QByteArray segment("\xFF\xE1\0\0", 4);
    qToBigEndian(quint16(payload.size() + 2), segment.data() + 2);
    return jpeg.left(2) + segment + payload + jpeg.mid(2);
}

// A TIFF file whose first directory is followed by @p extra more, the last
// pointing back to the first of them.
QByteArray tiffWithLongChain(const QImage& image, int extra)
{
    QByteArray tiff = encoded(image, "tif");
    const quint32 first = qFromLittleEndian<quint32>(tiff.constData() + 4);
    const quint16 count = qFromLittleEndian<quint16>(tiff.constData() + first);
    const int nextAt = int(first) + 2 + 12 * count;
    const int chainAt = tiff.size();
    putU32(tiff, nextAt, quint32(chainAt));
    const int size = 2 + 12 + 4;
    for (int i = 0; i < extra; ++i) {
        const quint32 next = quint32(i + 1 < extra ? chainAt + (i + 1) * size : chainAt);
        tiff += directory({entry(0x0100 /* width */, Short, 1, 1)}, next);
    }
    return tiff;
}

// Second-page structures of multi-page TIFF files, broken or hostile.
enum class HostilePage {
    ExifNamesItself,    // its Exif directory points at itself
    SubDirectoryRing,   // two sub-directories, each the other's next
    UnknownFieldType,   // a field of a type no TIFF file has
    ShortStripOffsets,  // strip offsets stored as 16-bit numbers
    NextPastTheEnd,     // the next directory lies past the end of the file
};

/*
 * A little-endian TIFF file of two 4 x 3 grey pages, uncompressed, whose
 * second page carries @p kind. libtiff reads both pages.
 */
QByteArray twoPageTiff(HostilePage kind)
{
    QByteArray tiff("II*\0\x08\0\0\0", 8);
    const auto page = [](quint32 at, quint32 next, const QList<QByteArray>& extra,
                         bool shortOffsets, quint32* pixelsAt) {
        const int count = 8 + extra.size();
        const quint32 pixels = at + 2 + 12 * quint32(count) + 4;
        *pixelsAt = pixels;
        QList<QByteArray> entries{entry(0x00FE, Long, 1, 2),   // a page
                                  entry(0x0100, Short, 1, 4),  // width
                                  entry(0x0101, Short, 1, 3),  // height
                                  entry(0x0102, Short, 1, 8),  // bits
                                  entry(0x0103, Short, 1, 1),  // no compression
                                  entry(0x0106, Short, 1, 1),  // black is zero
                                  entry(0x0111, shortOffsets ? Short : Long, 1, pixels),
                                  entry(0x0117, Long, 1, 12)};
        entries += extra;
        std::sort(entries.begin(), entries.end(), [](const QByteArray& a, const QByteArray& b) {
            return qFromLittleEndian<quint16>(a.constData()) < qFromLittleEndian<quint16>(b.constData());
        });
        return directory(entries, next) + QByteArray(12, char(at % 200));
    };
    quint32 pixels = 0;
    const quint32 second = 8 + 2 + 12 * 8 + 4 + 12;
    tiff += page(8, second, {}, false, &pixels);

    // The second page's extra fields and the directories after its pixels.
    const int extraCount = kind == HostilePage::UnknownFieldType || kind == HostilePage::ExifNamesItself
            || kind == HostilePage::SubDirectoryRing ? 1 : 0;
    const quint32 after = second + 2 + 12 * quint32(8 + extraCount) + 4 + 12;
    QList<QByteArray> extra;
    QByteArray tail;
    quint32 next = 0;
    switch (kind) {
    case HostilePage::ExifNamesItself:
        extra << entry(ExifPointer, Long, 1, after);
        tail = directory({entry(ExifPointer, Long, 1, after)}, after);
        break;
    case HostilePage::SubDirectoryRing: {
        // The two offsets, then two directories naming each other as next.
        const quint32 first = after + 8;
        const quint32 other = first + 2 + 12 + 4;
        extra << entry(0x014A, Long, 2, after);
        QByteArray offsets(8, '\0');
        putU32(offsets, 0, first);
        putU32(offsets, 4, other);
        tail = offsets + directory({entry(Make, Ascii, 1, 0)}, other)
            + directory({entry(Make, Ascii, 1, 0)}, first);
        break;
    }
    case HostilePage::UnknownFieldType:
        extra << entry(0xC000, 99, 1, 0);
        break;
    case HostilePage::ShortStripOffsets:
        break;
    case HostilePage::NextPastTheEnd:
        next = 0x7FFFFFF0;
        break;
    }
    tiff += page(second, next, extra, kind == HostilePage::ShortStripOffsets, &pixels);
    return tiff + tail;
}

// A JPEG stream with its one scan repeated until it has @p scans.
QByteArray jpegWithScans(int scans)
{
    const QByteArray jpeg = encoded(picture(QSize(8, 8)), "jpg");
    const int sos = jpeg.indexOf("\xFF\xDA");
    const int eoi = jpeg.lastIndexOf("\xFF\xD9");
    const QByteArray scan = jpeg.mid(sos, eoi - sos);
    return jpeg.left(sos) + scan.repeated(scans) + jpeg.mid(eoi);
}

QByteArray pngHeaderOnly(quint32 width, quint32 height)
{
    QByteArray png = encoded(picture(QSize(4, 4)), "png");
    qToBigEndian(width, png.data() + 16);
    qToBigEndian(height, png.data() + 20);
    // The header chunk's checksum, over its type and data.
    const QByteArray ihdr = png.mid(12, 17);
    quint32 crc = 0xFFFFFFFFu;
    for (const char c : ihdr) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    qToBigEndian(~crc, png.data() + 29);
    return png;
}

QByteArray bmpHeaderOnly(qint32 width, qint32 height)
{
    QByteArray bmp = encoded(picture(QSize(4, 4)), "bmp");
    putU32(bmp, 18, quint32(width));
    putU32(bmp, 22, quint32(height));
    return bmp;
}

// Page @p index of the TIFF file at @p path, as Qt's reader gives it.
QImage tiffPage(const QString& path, int index)
{
    QImageReader reader(path, "tiff");
    if (!reader.jumpToImage(index))
        return QImage();
    return reader.read();
}

// The files in data/fuzz, in name order, with the size each is read at; an
// empty size: refused as too short for the size it announces.
QList<QPair<QString, QSize>> foundInputs()
{
    const QSize refused(0, 0);
    return {
        {"bmp-1bit-truncated-huge.bmp", refused},
        {"bmp-8bit-rows-missing.bmp", refused},
        {"bmp-cut-short-oom.bmp", refused},
        {"bmp-rle-75-bytes-126-megapixels.bmp", refused},
        {"bmp-rle4-ends-early-huge.bmp", refused},
        {"bmp-rle8-delta-gap.bmp", QSize(8, 8)},
        {"bmp-rle8-ends-early-huge.bmp", refused},
        {"bmp-rle8-ends-early.bmp", QSize(8, 8)},
        {"jpeg-truncated-huge.jpg", refused},
    };
}

QByteArray jpegHeaderOnly(quint16 width, quint16 height)
{
    QByteArray jpeg = encoded(picture(QSize(8, 8)), "jpg");
    const int sof = jpeg.indexOf("\xFF\xC0");
    qToBigEndian(height, jpeg.data() + sof + 5);
    qToBigEndian(width, jpeg.data() + sof + 7);
    return jpeg;
}

} // namespace

class TstUntrustedFiles : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        dir.reset(new QTemporaryDir);
        QVERIFY(dir->isValid());
    }

    void refusesOtherKindsOfFile_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("qtFormat"); // a reader Qt has for it, if any

        QTest::newRow("SVG") << QByteArray("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"8\" "
                                           "height=\"8\"><rect width=\"8\" height=\"8\"/></svg>")
                             << QByteArray("svg");
        QTest::newRow("XBM") << QByteArray("#define t_width 8\n#define t_height 2\n"
                                           "static char t_bits[] = {0x01,0x02};\n")
                             << QByteArray("xbm");
        QTest::newRow("PPM") << QByteArray("P6\n2 1\n255\n\x10\x20\x30\x40\x50\x60", 17)
                             << QByteArray("ppm");
        QTest::newRow("GIF") << QByteArray("GIF89a\x01\0\x01\0\x80\0\0\xFF\xFF\xFF\0\0\0,\0\0\0\0"
                                           "\x01\0\x01\0\0\x02\x02\x44\x01\0;", 35)
                             << QByteArray("gif");
        QTest::newRow("PSD") << QByteArray("8BPS\0\x01\0\0\0\0\0\0\0\x03\0\0\0\x08\0\0\0\x08\0\x08\0\x03", 26)
                             << QByteArray();
        QTest::newRow("JPEG 2000") << QByteArray("\0\0\0\x0CjP  \r\n\x87\n\0\0\0\x14" "ftypjp2 ", 24)
                                   << QByteArray();
        QTest::newRow("text") << QByteArray("not an image at all") << QByteArray();
        QTest::newRow("empty") << QByteArray() << QByteArray();
        QTest::newRow("JPEG signature only") << QByteArray("\xFF\xD8\xFF", 3) << QByteArray();
        QTest::newRow("PNG cut short") << encoded(picture(), "png").left(40) << QByteArray();
    }

    // Whatever the name says, only the four formats' readers see a file.
    void refusesOtherKindsOfFile()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, qtFormat);

        const QString path = dir->filePath("photo.jpg");
        QVERIFY(writeFile(path, bytes));
        if (!qtFormat.isEmpty() && QImageReader::supportedImageFormats().contains(qtFormat)) {
            // The case means something: left to itself, Qt would read it.
            QImageReader bySuffix(path);
            bySuffix.setDecideFormatFromContent(true);
            QVERIFY(!bySuffix.read().isNull());
        }

        ExifMetadata metadata;
        QVERIFY(loadImage(path, metadata).isNull());
        QVERIFY(loadMaskLayer(path).isNull());
    }

    // A file's content decides its format, not its name; its metadata is read.
    void readsByContent_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("format");
        QTest::newRow("JPEG named .png") << "a.png" << QByteArray("jpg");
        QTest::newRow("PNG named .jpg") << "a.jpg" << QByteArray("png");
        QTest::newRow("TIFF named .bmp") << "a.bmp" << QByteArray("tif");
        QTest::newRow("BMP without suffix") << "a" << QByteArray("bmp");
    }

    void readsByContent()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, format);
        const QString path = dir->filePath(name);
        QVERIFY(writeFile(path, encoded(picture(), format)));
        ExifMetadata metadata;
        QByteArray read;
        const QImage image = readImageFile(path, &read);
        QCOMPARE(image.size(), picture().size());
        QCOMPARE(read, imageFormatOf(encoded(picture(), format).left(8)));
        QVERIFY(!loadImage(path, metadata).isNull());
    }

    void refusesImagesTooLargeBeforeDecoding_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("reason"); // a part of the reason given
        const QString tooLarge = QStringLiteral("more than 268 million");
        const QString tooShort = QStringLiteral("too short for its");
        QTest::newRow("PNG 20000 x 15000") << pngHeaderOnly(20000, 15000) << tooLarge;
        QTest::newRow("PNG 2^31 x 2^31") << pngHeaderOnly(0x7FFFFFFF, 0x7FFFFFFF) << QString();
        QTest::newRow("JPEG 65000 x 65000") << jpegHeaderOnly(65000, 65000) << tooLarge;
        // Qt's reader refuses these sizes itself.
        QTest::newRow("BMP 30000 x 30000") << bmpHeaderOnly(30000, 30000) << QString();
        QTest::newRow("BMP 30000 x -30000") << bmpHeaderOnly(30000, -30000) << QString();
        // Within the size bound, but far more pixels than the file holds:
        // decoders fill in what is missing.
        QTest::newRow("BMP 10000 x 10000 in 102 bytes") << bmpHeaderOnly(10000, 10000) << tooShort;
        QTest::newRow("PNG 15000 x 15000 in 100 bytes") << pngHeaderOnly(15000, 15000) << tooShort;
        QTest::newRow("JPEG 12000 x 12000 in 700 bytes") << jpegHeaderOnly(12000, 12000) << tooShort;
        // Rows stored as they are, their colours picked by bit masks: half
        // of them missing is as short as a run-length coded file may be.
        const QByteArray bitfields = encodeBmp32(picture().convertToFormat(QImage::Format_ARGB32));
        QTest::newRow("BMP bitfields 64 x 48, half its rows")
            << bitfields.left(bitfields.size() - 64 * 4 * 24) << tooShort;
    }

    void refusesImagesTooLargeBeforeDecoding()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, reason);
        const QString path = dir->filePath("bomb.img");
        QVERIFY(writeFile(path, bytes));
        QVERIFY(!imageFormatOf(bytes.left(8)).isEmpty());
        ExifMetadata metadata;
        ReadStatus status;
        QVERIFY(loadImage(path, metadata, &status).isNull());
        // Refused by the size it announces, not by a decoder that ran into
        // the end of the file.
        QVERIFY2(status.error.contains(reason), qPrintable(status.error));
        QVERIFY(loadMaskLayer(path).isNull());
    }

    // Inputs that once made the readers hang or exhaust memory: each is read
    // or refused at once, as its row says.
    void readsFoundInputs_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size"); // as read; empty: refused as too short
        for (const auto& fixture : foundInputs())
            QTest::newRow(qPrintable(fixture.first)) << fixture.first << fixture.second;
    }

    void readsFoundInputs()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QString path = QStringLiteral(TESSALY_TEST_DATA "/fuzz/") + name;
        ExifMetadata metadata;
        ReadStatus status;
        const QImage image = loadImage(path, metadata, &status);
        const QImage mask = loadMaskLayer(path);
        QCOMPARE(image.size(), size);
        QCOMPARE(mask.size(), size);
        if (size.isEmpty())
            QVERIFY2(status.error.contains(QLatin1String("too short for its")),
                     qPrintable(status.error));
    }

    // A file added to the folder gets a row saying what becomes of it.
    void everyFoundInputHasARow()
    {
        QStringList listed;
        for (const auto& fixture : foundInputs())
            listed << fixture.first;
        const QDir folder(QStringLiteral(TESSALY_TEST_DATA "/fuzz"));
        QCOMPARE(folder.entryList(QDir::Files, QDir::Name), listed);
    }

    // A run-length coded BMP that ends early or jumps ahead leaves pixels
    // unwritten: they come out as the palette's first colour, never as
    // whatever the memory held.
    void fillsPixelsABmpSkips_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("written"); // pixels the file gives a colour
        QTest::newRow("ends after the first row") << "bmp-rle8-ends-early.bmp" << 8;
        QTest::newRow("jumps over four pixels") << "bmp-rle8-delta-gap.bmp" << 60;
    }

    void fillsPixelsABmpSkips()
    {
        QFETCH(QString, name);
        QFETCH(int, written);
        const QString path = QStringLiteral(TESSALY_TEST_DATA "/fuzz/") + name;
        // Leave garbage where the decoder's image will be allocated.
        for (int i = 0; i < 16; ++i) {
            QImage junk(8, 8, QImage::Format_Indexed8);
            junk.fill(0xbe);
        }
        const QImage image = readImageFile(path);
        QCOMPARE(image.size(), QSize(8, 8));
        QCOMPARE(image.format(), QImage::Format_Indexed8);
        int zero = 0;
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                zero += image.pixelIndex(x, y) == 0 ? 1 : 0;
        QVERIFY2(zero >= 64 - written, qPrintable(QString::number(zero)));
        QCOMPARE(readImageFile(path), image);
    }

    void countsJpegScans_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("scans");

        const QByteArray baseline = encoded(picture(), "jpg");
        QTest::newRow("baseline") << baseline << 1;
        QTest::newRow("progressive colour") << encoded(picture(), "jpg", true) << 10;
        QTest::newRow("progressive grey")
            << encoded(picture().convertToFormat(QImage::Format_Grayscale8), "jpg", true) << 6;
        // A thumbnail in the Exif segment is a JPEG stream of its own.
        QTest::newRow("thumbnail in a segment")
            << jpegWithExif(picture(), QByteArray("II*\0\x08\0\0\0", 8) + baseline) << 1;
        QTest::newRow("cut inside the scan") << baseline.left(baseline.size() - 20) << 1;
        QTest::newRow("cut before the scan") << baseline.left(baseline.indexOf("\xFF\xDA")) << 0;
        QTest::newRow("1500 scans") << jpegWithScans(1500) << 1500;
        // Stuffed bytes and restart markers belong to the scan; data after
        // the end of the image does not count.
        QByteArray coded = baseline.left(baseline.indexOf("\xFF\xDA") + 14);
        coded += QByteArray("\x12\xFF\x00\x34\xFF\xD0\x56\xFF\xFF\xD7\x78", 11);
        coded += QByteArray("\xFF\xD9\xFF\xDA\0\x08", 6);
        QTest::newRow("stuffing, restarts, trailing data") << coded << 1;
    }

    void countsJpegScans()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, scans);
        QCOMPARE(jpegScanCount(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size()),
                 scans);
    }

    void multiPageTiffWithHostilePages_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("kept"); // false: not written, with a reason

        QTest::newRow("Exif directory naming itself") << int(HostilePage::ExifNamesItself) << true;
        QTest::newRow("sub-directories in a ring") << int(HostilePage::SubDirectoryRing) << true;
        QTest::newRow("strip offsets as 16-bit numbers") << int(HostilePage::ShortStripOffsets) << true;
        QTest::newRow("field of unknown type") << int(HostilePage::UnknownFieldType) << false;
        // No page lies there: the chain ends with the pages libtiff reads.
        QTest::newRow("next directory past the end") << int(HostilePage::NextPastTheEnd) << true;
    }

    // The other pages of a multi-page TIFF file are copied with every offset
    // moved, loops and all; what the copy cannot follow is not written, with
    // the reason, and never written with a page less.
    void multiPageTiffWithHostilePages()
    {
        QFETCH(int, kind);
        QFETCH(bool, kept);

        const QString source = dir->filePath("pages.tif");
        QVERIFY(writeFile(source, twoPageTiff(HostilePage(kind))));
        ExifMetadata metadata;
        ReadStatus status;
        StoredFormat stored;
        const QImage loaded = loadImage(source, metadata, &status, &stored);
        QVERIFY2(!loaded.isNull(), qPrintable(status.error));
        QCOMPARE(stored.pageCount, 2);

        const QString output = dir->filePath("pages-inpainted.tif");
        QString why;
        const bool saved = saveImage(loaded.convertToFormat(QImage::Format_RGB32), output, 90,
                                     metadata, false, {}, stored, &why);
        QCOMPARE(saved, kept);
        if (!kept) {
            QVERIFY(!why.isEmpty());
            QVERIFY(!QFileInfo::exists(output));
            return;
        }
        QFile file(output);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const TiffLayout layout =
            tiffLayoutOf(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
        QCOMPARE(layout.pageCount, 2);
        QCOMPARE(readImageFile(output).size(), loaded.size());
        // The second page shows what it showed: its pixels were found where
        // they moved to.
        const QImage second = tiffPage(source, 1);
        QVERIFY(!second.isNull());
        QCOMPARE(tiffPage(output, 1), second);
    }

    void damagedJpegIsPassedOverByARun_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("reason");

        const QByteArray jpeg = encoded(picture(QSize(256, 192)), "jpg");
        const int scan = jpeg.indexOf("\xFF\xDA");
        QTest::newRow("whole") << jpeg << int(ImageOutcome::Written) << QString();
        QTest::newRow("cut in its scan") << jpeg.left(scan + (jpeg.size() - scan) / 2)
                                         << int(ImageOutcome::Unreadable)
                                         << "Premature end of JPEG file";
        QTest::newRow("stray bytes before its scan")
            << jpeg.left(scan) + "junk" + jpeg.mid(scan) << int(ImageOutcome::Unreadable)
            << "Corrupt JPEG data: 4 extraneous bytes before marker 0xda";
        QTest::newRow("progressive, cut")
            << encoded(picture(QSize(256, 192)), "jpg", true).left(1500)
            << int(ImageOutcome::Unreadable) << "Premature end of JPEG file";
    }

    // A cut or corrupt JPEG is not filled and written back half grey: the
    // run passes it over as unreadable, with the decoder's words.
    void damagedJpegIsPassedOverByARun()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, outcome);
        QFETCH(QString, reason);

        const QString path = dir->filePath("photo.jpg");
        QVERIFY(writeFile(path, bytes));
        const QSize size(256, 192);
        const QRect hole(100, 80, 20, 20);
        BatchRun run(runInputsFor(size, hole, {path}));
        const ImageResult result = run.processImage(0, {});
        QCOMPARE(int(result.outcome), outcome);
        const QString output = dir->filePath("photo-inpainted.jpg");
        QCOMPARE(QFileInfo::exists(output), outcome == int(ImageOutcome::Written));
        if (!reason.isEmpty())
            QCOMPARE(result.reason, reason);
    }

    void refusesJpegWithTooManyScans()
    {
        const QString path = dir->filePath("scans.jpg");
        QVERIFY(writeFile(path, jpegWithScans(MaxJpegScans + 1)));
        ExifMetadata metadata;
        QVERIFY(loadImage(path, metadata).isNull());

        QVERIFY(writeFile(path, encoded(picture(), "jpg", true)));
        QCOMPARE(loadImage(path, metadata).size(), picture().size());
    }

    // The metadata step reads only what the pixel decoder read: a TIFF file
    // that exiv2 takes for a raw camera format keeps its pixels, not its
    // metadata.
    void readsMetadataOnlyOfTheDecodedFormat()
    {
        QByteArray tiff = encoded(picture(), "tif");
        const QString path = dir->filePath("a.tif");
        QVERIFY(writeFile(path, tiff));
        ExifMetadata metadata;
        QVERIFY(!loadImage(path, metadata).isNull());
        QVERIFY(!metadata.isEmpty());

        // The pixels follow the header; "CR\2\0" after it makes a raw file.
        QVERIFY(qFromLittleEndian<quint32>(tiff.constData() + 4) > 12);
        tiff.replace(8, 4, QByteArray("CR\x02\0", 4));
        QVERIFY(writeFile(path, tiff));
        QCOMPARE(loadImage(path, metadata).size(), picture().size());
        QVERIFY(metadata.isEmpty());
    }

    void fillsAndWritesDespiteHostileMetadata_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("records"); // at most: what the first directories hold
        const QImage source = picture();
        // Each field of the directories read once gives one record at most;
        // a maker note gives the fields its make parses out of it.
        QTest::newRow("looping directories")
            << jpegWithExif(source, hostileTiffHeader(HostileExif::LoopingDirectories)) << "a.jpg"
            << 2;
        QTest::newRow("offsets out of range")
            << jpegWithExif(source, hostileTiffHeader(HostileExif::OffsetsOutOfRange)) << "a.jpg"
            << 3;
        QTest::newRow("entry count too large")
            << jpegWithExif(source, hostileTiffHeader(HostileExif::EntryCountTooLarge)) << "a.jpg"
            << 2;
        QTest::newRow("huge maker note")
            << jpegWithExif(source, hostileTiffHeader(HostileExif::HugeMakerNote)) << "a.jpg"
            << 100;
        QTest::newRow("Exif pointer past the end")
            << jpegWithExif(source, hostileTiffHeader(HostileExif::ExifPointerPastEnd)) << "a.jpg"
            << 2;
        // The other directories describe other images: none is carried.
        QTest::newRow("TIFF: 100 000 directories in a loop")
            << tiffWithLongChain(source, 100000) << "a.tif" << plainTiffRecords();
    }

    // The image is filled and written; its output decodes and its metadata
    // reads back.
    void fillsAndWritesDespiteHostileMetadata()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, name);

        const QString path = dir->filePath(name);
        QVERIFY(writeFile(path, bytes));
        QFETCH(int, records);
        ExifMetadata metadata;
        const QImage loaded = loadImage(path, metadata);
        QVERIFY(!loaded.isNull());
        // Loops and chains are followed once, or not at all.
        QVERIFY2(metadata.count() <= records, qPrintable(QString::number(metadata.count())));

        const QRect hole(10, 10, 10, 10);
        BatchRun run(runInputsFor(loaded.size(), hole, {path}));
        QCOMPARE(run.processImage(0, {}).outcome, ImageOutcome::Written);

        const QString output = outputPathFor(path, RenameBesideSource, QString());
        const QImage written(output);
        QCOMPARE(written.size(), loaded.size());
        ExifMetadata again;
        QVERIFY(!loadImage(output, again).isNull());

        const QString exiv2 = QStandardPaths::findExecutable("exiv2");
        if (exiv2.isEmpty())
            QSKIP("the exiv2 tool is not installed");
        QProcess tool;
        tool.start(exiv2, {"-pa", output});
        QVERIFY(tool.waitForFinished());
        QCOMPARE(tool.exitCode(), 0);
        QVERIFY(tool.readAllStandardOutput().contains("Iptc.Application2.Program"));
    }

private:
    // The records loadImage() gives for picture() stored as a plain TIFF file.
    int plainTiffRecords()
    {
        const QString path = dir->filePath("plain.tif");
        if (!writeFile(path, encoded(picture(), "tif")))
            return -1;
        ExifMetadata metadata;
        loadImage(path, metadata);
        return metadata.count();
    }

    std::unique_ptr<QTemporaryDir> dir;
};

QTEST_GUILESS_MAIN(TstUntrustedFiles)
#include "tst_untrustedfiles.moc"
