// The quick PNG decoder beside Qt's reader: the same pixels for the files it
// takes, and every other file left to Qt's reader.
#include "app/imagefile.h"
#include "app/maskfile.h"
#include "app/plainpng.h"

#include <QImageWriter>
#include <QtTest>

#include <libdeflate.h>

#include <random>

using namespace tessaly;

namespace {

// Writes @p value most significant byte first, as PNG stores chunk lengths, image sizes and CRCs:
// 13 becomes 00 00 00 0D.
QByteArray bigEndian(quint32 value)
{
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>((value >> (24 - 8 * i)) & 0xff);
    return bytes;
}

// Builds a PNG chunk: the body's length, then the type and body, then the CRC-32 of type and body
// together, as PNG requires, so readers accept the chunk.
QByteArray chunk(const char* type, const QByteArray& body)
{
    const QByteArray typed = QByteArray(type, 4) + body;
    const quint32 crc =
        libdeflate_crc32(0, typed.constData(), static_cast<std::size_t>(typed.size()));
    return bigEndian(static_cast<quint32>(body.size())) + typed + bigEndian(crc);
}

// Compresses @p raw into a zlib stream at level 6. The buffer is sized to libdeflate's bound and
// then cut to the bytes actually written.
QByteArray zlib(const QByteArray& raw)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    QByteArray out(static_cast<int>(libdeflate_zlib_compress_bound(
                       compressor, static_cast<std::size_t>(raw.size()))),
                   '\0');
    const std::size_t size =
        libdeflate_zlib_compress(compressor, raw.constData(), static_cast<std::size_t>(raw.size()),
                                 out.data(), static_cast<std::size_t>(out.size()));
    libdeflate_free_compressor(compressor);
    out.resize(static_cast<int>(size));
    return out;
}

// A synthetic PNG file built from these fields. The defaults give a 13 × 7 RGBA image at 8 bits,
// not interlaced, in one IDAT chunk followed by IEND. Changing a field makes a file that one
// reader should decline.
struct Png {
    int width = 13;
    int height = 7;
    int depth = 8;
    int colourType = 6;
    int interlace = 0;
    // PNG defines filter types 0 to 4, so 5 uses them all. With 6 and a height of 7, row 5 gets
    // type 5, which is not a PNG filter.
    int filterLimit = 5;          ///< row filter types cycle through 0 .. filterLimit - 1
    QByteArray extraData;         ///< appended to the zlib stream
    int missingRows = 0;          ///< rows left out of the stream
    int dataChunks = 1;
    QByteArray beforeData;        ///< chunks between the header and the data
    QByteArray betweenData;       ///< chunks between the data chunks
    bool end = true;

    // Samples per pixel for PNG colour types 0 (grey), 3 (palette), 4 (grey and alpha), 2 (RGB)
    // and 6 (RGBA).
    int channels() const
    {
        switch (colourType) {
        case 0: case 3: return 1;
        case 4: return 2;
        case 2: return 3;
        default: return 4;
        }
    }

    // Random bytes are valid filtered rows: every filter type turns any
    // bytes into some pixels, and the readers must agree on which.
    QByteArray bytes() const
    {
        // The generator is seeded from the width and colour type, so every call for the same
        // geometry gives the same bytes.
        std::mt19937 rng(static_cast<unsigned>(width * 31 + colourType));
        std::uniform_int_distribution<int> byte(0, 255);
        // With the defaults, 13 pixels × 4 channels × 8 bits / 8 gives 52 bytes per row, each row
        // preceded by one filter-type byte.
        const int rowBytes = width * channels() * depth / 8;
        QByteArray raw;
        // missingRows leaves out the last rows, so the stream ends before the header's height is
        // reached.
        for (int y = 0; y < height - missingRows; ++y) {
            raw.append(static_cast<char>(y % filterLimit));
            for (int i = 0; i < rowBytes; ++i)
                raw.append(static_cast<char>(byte(rng)));
        }
        // extraData follows the end of the zlib stream but still lies inside the IDAT data.
        const QByteArray stream = zlib(raw) + extraData;

        QByteArray header = bigEndian(static_cast<quint32>(width))
            + bigEndian(static_cast<quint32>(height));
        header.append(static_cast<char>(depth));
        header.append(static_cast<char>(colourType));
        // Compression method 0 and filter method 0, the only ones PNG defines, then the interlace
        // method.
        header.append('\0').append('\0').append(static_cast<char>(interlace));
        QByteArray file = QByteArray("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", header) + beforeData;
        // The stream is split into dataChunks parts, each of the size rounded up, so a 100-byte
        // stream in 3 chunks gives 34, 34 and 32 bytes.
        const int part = (stream.size() + dataChunks - 1) / dataChunks;
        for (int i = 0; i < dataChunks; ++i) {
            if (i > 0)
                file += betweenData;
            file += chunk("IDAT", stream.mid(i * part, part));
        }
        // With end false, the IEND chunk is left out.
        return end ? file + chunk("IEND", {}) : file;
    }
};

// Encodes @p image with Qt's PNG writer into memory, adding @p text as a Comment text chunk when
// it is not empty.
QByteArray written(const QImage& image, const QByteArray& text = {})
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!text.isEmpty())
        writer.setText("Comment", QString::fromLatin1(text));
    writer.write(image);
    return bytes;
}

// Random 32-bit values, alpha included, from a fixed seed, converted to @p format, so each row
// writes that format's reduction of the same noise.
QImage noise(QSize size, QImage::Format format)
{
    QImage image(size, QImage::Format_ARGB32);
    std::mt19937 rng(7);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, static_cast<QRgb>(rng()));
    return image.convertToFormat(format);
}

// Calls the quick decoder directly; a null image means it declined the file.
QImage decoded(const QByteArray& file)
{
    return readPlainPng(reinterpret_cast<const uchar*>(file.constData()),
                        static_cast<std::size_t>(file.size()));
}

} // namespace

class TstPlainPng : public QObject {
    Q_OBJECT

private slots:
    void decodesAsQtReads_data()
    {
        // quick says whether the quick decoder should take the file. Every file is also read
        // through readImageFile.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<bool>("quick");

        Png png;
        // Grey, RGB, grey with alpha and RGBA at 8 bits; the 7 rows use filter types 0 to 4, then
        // 0 and 1.
        for (const int type : {0, 2, 4, 6}) {
            png.colourType = type;
            QTest::addRow("colour type %d, every filter", type) << png.bytes() << true;
        }
        png.colourType = 6;
        png.width = 1;
        png.height = 1;
        QTest::newRow("one pixel") << png.bytes() << true;
        png = Png();
        png.dataChunks = 3;
        QTest::newRow("data in three chunks") << png.bytes() << true;
        // pHYs and tEXt are ancillary chunks that leave the pixels as they are, so the quick
        // decoder must still take the file.
        png.beforeData =
            chunk("pHYs", QByteArray(9, '\1')) + chunk("tEXt", QByteArray("Comment\0hi", 10));
        QTest::newRow("text and resolution") << png.bytes() << true;

        QTest::newRow("written by Qt, RGBA")
            << written(noise(QSize(300, 40), QImage::Format_ARGB32), "a mask") << true;
        QTest::newRow("written by Qt, RGB")
            << written(noise(QSize(300, 40), QImage::Format_RGB32)) << true;
        QTest::newRow("written by Qt, grey")
            << written(noise(QSize(300, 40), QImage::Format_Grayscale8)) << true;

        // Left to Qt's reader.
        QTest::newRow("palette")
            << written(noise(QSize(30, 4), QImage::Format_Indexed8)) << false;
        png = Png();
        png.depth = 16;
        QTest::newRow("16 bits") << png.bytes() << false;
        png = Png();
        png.interlace = 1;
        QTest::newRow("interlaced") << png.bytes() << false;
        png = Png();
        png.colourType = 2;
        // A transparency key for colour type 2 holds three 16-bit samples, 6 bytes. This file and
        // the gAMA one after it both keep colour type 2.
        png.beforeData = chunk("tRNS", QByteArray(6, '\0'));
        QTest::newRow("transparency key") << png.bytes() << false;
        png.beforeData = chunk("gAMA", bigEndian(45455));
        QTest::newRow("gamma") << png.bytes() << false;
        png = Png();
        png.filterLimit = 6;
        QTest::newRow("unknown filter") << png.bytes() << false;
        png = Png();
        png.missingRows = 1;
        QTest::newRow("a row short") << png.bytes() << false;
        png = Png();
        png.extraData = "xyz";
        QTest::newRow("bytes after the stream") << png.bytes() << false;
        png = Png();
        png.dataChunks = 2;
        png.betweenData = chunk("tEXt", QByteArray("a\0b", 3));
        QTest::newRow("data chunks apart") << png.bytes() << false;
        png = Png();
        png.end = false;
        QTest::newRow("no end") << png.bytes() << false;
        // IEND takes 12 bytes and IDAT's CRC 4 more, so cutting 20 bytes also drops the last 4
        // bytes of the compressed data.
        QByteArray file = Png().bytes();
        QTest::newRow("cut short") << file.left(file.size() - 20) << false;
        // file is still whole here. Byte 6 past the start of the IDAT type is the third byte of
        // the zlib stream, and flipping its lowest bit leaves the chunk's CRC wrong.
        file[file.indexOf("IDAT") + 6] = static_cast<char>(file[file.indexOf("IDAT") + 6] ^ 1);
        QTest::newRow("damaged data") << file << false;
        QTest::newRow("not a PNG") << QByteArray("GIF89a and more bytes") << false;
    }

    // The bytes are also written to a file and read through readImageFile. For files the quick
    // decoder takes, its image must be ARGB32 when that reading has alpha and RGB32 otherwise,
    // with the same pixels; for every file, the mask loaded from the path must match the one built
    // from that reading.
    void decodesAsQtReads()
    {
        QFETCH(QByteArray, file);
        QFETCH(bool, quick);

        const QImage image = decoded(file);
        QCOMPARE(!image.isNull(), quick);

        QTemporaryDir dir;
        const QString path = dir.filePath("mask.png");
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        out.close();
        const QImage qt = readImageFile(path);
        if (quick) {
            QVERIFY(!qt.isNull());
            QCOMPARE(image.format(), qt.hasAlphaChannel() ? QImage::Format_ARGB32
                                                          : QImage::Format_RGB32);
            QCOMPARE(image, qt.convertToFormat(image.format()));
        }
        // Whichever reader takes it, the mask is the one Qt's reading gives.
        QCOMPARE(loadMaskLayer(path), maskLayerFromImage(qt));
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstPlainPng)
#include "tst_plainpng.moc"
