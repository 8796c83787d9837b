// Reading any mask image into a mask layer.
#include "app/imagedecoding.h"
#include "app/maskfile.h"
#include "engine/pixels.h"
#include "engine/samplingarea.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <png.h>

#include <cstdio>
#include <vector>

using namespace tessaly;

namespace {

// @p image (RGBA64, grey) as a 16-bit grey and alpha PNG, which Qt does not
// write itself.
bool writeGreyAlphaPng(const QImage& image, const QString& path)
{
    std::FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(image.width()), png_uint_32(image.height()), 16,
                 PNG_COLOR_TYPE_GRAY_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(std::size_t(image.width()) * 4);
    for (int y = 0; y < image.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgba64*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint16 samples[] = {in[x].red(), in[x].alpha()};
            for (int i = 0; i < 2; ++i) { // big-endian, as PNG stores them
                row[std::size_t(4 * x + 2 * i)] = png_byte(samples[i] >> 8);
                row[std::size_t(4 * x + 2 * i + 1)] = png_byte(samples[i] & 0xFF);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}

} // namespace

class TstMaskFile : public QObject {
    Q_OBJECT

private slots:
    void reducesToTwoValues_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QPoint>("masked");
        QTest::addColumn<QPoint>("unmasked");

        // The window's own files: opaque red on transparent. Other pixels
        // count by their grey value over black.
        QImage saved(8, 6, QImage::Format_ARGB32);
        saved.fill(0);
        saved.setPixel(2, 2, 0xFFFF0000u);
        saved.setPixel(3, 2, 0x80000000u);  // black at alpha 128: black
        saved.setPixel(4, 2, 0x7FFFFFFFu);  // white at alpha 127: grey 127
        saved.setPixel(5, 2, 0x80FFFFFFu);  // white at alpha 128: grey 128
        QTest::newRow("red on transparent") << saved << QPoint(2, 2) << QPoint(4, 2);
        QTest::newRow("half-transparent black does not count")
            << saved << QPoint(2, 2) << QPoint(3, 2);
        QTest::newRow("white over black at 128 counts") << saved << QPoint(5, 2) << QPoint(0, 0);

        // White on black, grey and colour: the grey value decides.
        QImage grey(8, 6, QImage::Format_Grayscale8);
        grey.fill(0);
        grey.setPixel(1, 1, qRgb(128, 128, 128));
        grey.setPixel(2, 1, qRgb(127, 127, 127));
        QTest::newRow("grey 128 counts") << grey << QPoint(1, 1) << QPoint(2, 1);

        QImage colour(8, 6, QImage::Format_RGB32);
        colour.fill(qRgb(20, 10, 5)); // JPEG-ish noise in the black
        colour.setPixel(5, 5, qRgb(255, 255, 255));
        colour.setPixel(6, 5, qRgb(255, 0, 0)); // the mask colour, though dark in grey
        colour.setPixel(7, 5, qRgb(254, 0, 0)); // only near it
        QTest::newRow("white on black") << colour << QPoint(5, 5) << QPoint(0, 0);
        QTest::newRow("red on black") << colour << QPoint(6, 5) << QPoint(7, 5);

        // An alpha channel that is opaque everywhere is ignored.
        QImage opaque = colour.convertToFormat(QImage::Format_ARGB32);
        QTest::newRow("opaque alpha") << opaque << QPoint(5, 5) << QPoint(0, 0);

        QImage mono(8, 6, QImage::Format_Mono);
        mono.setColorCount(2);
        mono.setColor(0, qRgb(0, 0, 0));
        mono.setColor(1, qRgb(255, 255, 255));
        mono.fill(0);
        mono.setPixel(7, 0, 1);
        QTest::newRow("black and white") << mono << QPoint(7, 0) << QPoint(6, 0);
    }

    void reducesToTwoValues()
    {
        QFETCH(QImage, image);
        QFETCH(QPoint, masked);
        QFETCH(QPoint, unmasked);
        const QImage layer = maskLayerFromImage(image);
        QCOMPARE(layer.size(), image.size());
        QCOMPARE(layer.format(), QImage::Format_ARGB32);
        QCOMPARE(layer.pixel(masked), MaskValue);
        QCOMPARE(layer.pixel(unmasked), 0u);
        for (int y = 0; y < layer.height(); ++y)
            for (int x = 0; x < layer.width(); ++x)
                QVERIFY(layer.pixel(x, y) == 0u || layer.pixel(x, y) == MaskValue);
    }

    // Masks that one pixel, or the lack of one transparent pixel, used to
    // turn into another mask: each is read as it looks, from memory and
    // from a PNG file alike.
    void readsEachPixelOnItsOwn_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QRect>("masked");

        const QRect square(3, 2, 4, 3);
        QImage whiteOnBlack(12, 8, QImage::Format_ARGB32);
        whiteOnBlack.fill(0xFF000000u);
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x)
                whiteOnBlack.setPixel(x, y, 0xFFFFFFFFu);
        whiteOnBlack.setPixel(11, 7, 0x00000000u);
        QTest::newRow("white on black with one transparent pixel") << whiteOnBlack << square;

        QImage redOnBlack(12, 8, QImage::Format_RGB32);
        redOnBlack.fill(qRgb(0, 0, 0));
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x)
                redOnBlack.setPixel(x, y, MaskValue);
        QTest::newRow("opaque red on black") << redOnBlack << square;

        QImage allRed(12, 8, QImage::Format_ARGB32);
        allRed.fill(MaskValue);
        QTest::newRow("saved with every pixel masked") << allRed << QRect(0, 0, 12, 8);

        QImage redOnTransparent(12, 8, QImage::Format_ARGB32);
        redOnTransparent.fill(0);
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x)
                redOnTransparent.setPixel(x, y, MaskValue);
        QTest::newRow("saved mask") << redOnTransparent << square;
    }

    void readsEachPixelOnItsOwn()
    {
        QFETCH(QImage, image);
        QFETCH(QRect, masked);
        QTemporaryDir dir;
        const QString png = dir.filePath("mask.png");
        QVERIFY(image.save(png));
        for (const QImage& layer : {maskLayerFromImage(image), loadMaskLayer(png)}) {
            QCOMPARE(layer.size(), image.size());
            for (int y = 0; y < layer.height(); ++y)
                for (int x = 0; x < layer.width(); ++x)
                    QCOMPARE(layer.pixel(x, y), masked.contains(x, y) ? MaskValue : 0u);
        }
    }

    // Every kind of pixel, four at a time and one by one: masked exactly when
    // it is the mask colour or its grey value over black is at least 128.
    void readsEveryPixelByTheRule_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("ARGB32, read in place") << int(QImage::Format_ARGB32);
        QTest::newRow("RGB32, its top byte ignored") << int(QImage::Format_RGB32);
        QTest::newRow("premultiplied, converted by rows")
            << int(QImage::Format_ARGB32_Premultiplied);
    }

    void readsEveryPixelByTheRule()
    {
        QFETCH(int, format);
        // 37 columns: blocks of four and a tail. Colours near the threshold
        // and the mask colour at every alpha turn up often.
        QImage words(37, 64, QImage::Format_ARGB32);
        QRandomGenerator rng(15);
        for (int y = 0; y < words.height(); ++y) {
            auto* row = reinterpret_cast<quint32*>(words.scanLine(y));
            for (int x = 0; x < words.width(); ++x) {
                quint32 word = rng.generate();
                if (x % 5 == 0)
                    word = (word & 0xFF000000u) | 0x00FF0000u;
                else if (x % 5 == 1)
                    word = (word & 0xFF000000u) | 0x00808080u;
                if (y % 4 == 0)
                    word |= 0xFF000000u;
                row[x] = word;
            }
        }
        QImage image = words;
        if (format == QImage::Format_RGB32) // the words as they are, top bytes and all
            image.reinterpretAsFormat(QImage::Format_RGB32);
        else if (format != QImage::Format_ARGB32)
            image = words.convertToFormat(QImage::Format(format));
        const QImage layer = maskLayerFromImage(image);
        const QImage asRead = image.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < words.height(); ++y)
            for (int x = 0; x < words.width(); ++x) {
                QRgb pixel = words.pixel(x, y);
                if (format == QImage::Format_RGB32)
                    pixel |= 0xFF000000u;
                else if (format != QImage::Format_ARGB32)
                    pixel = asRead.pixel(x, y); // as the conversion left it
                const double grey = (11 * qRed(pixel) + 16 * qGreen(pixel) + 5 * qBlue(pixel)) / 32.0;
                const bool masked = pixel == 0xFFFF0000u || grey * qAlpha(pixel) / 255.0 >= 128.0;
                QCOMPARE(layer.pixel(x, y), masked ? MaskValue : 0u);
            }
    }

    void measuresTheMaskedFraction_data()
    {
        QTest::addColumn<QRect>("masked");
        QTest::addColumn<double>("fraction");
        QTest::newRow("none") << QRect() << 0.0;
        QTest::newRow("a quarter") << QRect(0, 0, 10, 4) << 0.25;
        QTest::newRow("exactly half") << QRect(0, 0, 10, 8) << 0.5;
        QTest::newRow("all") << QRect(0, 0, 20, 8) << 1.0;
    }

    void measuresTheMaskedFraction()
    {
        QFETCH(QRect, masked);
        QFETCH(double, fraction);
        QImage layer(20, 8, QImage::Format_ARGB32);
        layer.fill(0);
        for (int y = masked.top(); y <= masked.bottom(); ++y)
            for (int x = masked.left(); x <= masked.right(); ++x)
                layer.setPixel(x, y, MaskValue);
        QCOMPARE(maskedFraction(layer), fraction);
    }

    void readsFilesAndRefusesWhatIsNoImage()
    {
        QTemporaryDir dir;
        QImage image(5, 4, QImage::Format_Indexed8);
        image.setColorCount(2);
        image.setColor(0, qRgb(0, 0, 0));
        image.setColor(1, qRgb(255, 255, 255));
        image.fill(0);
        image.setPixel(1, 2, 1);
        const QString png = dir.filePath("palette.png");
        QVERIFY(image.save(png));
        QCOMPARE(loadMaskLayer(png).pixel(1, 2), MaskValue);
        QCOMPARE(loadMaskLayer(png).pixel(0, 0), 0u);

        QFile text(dir.filePath("text.png"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not an image");
        text.close();
        QVERIFY(loadMaskLayer(text.fileName()).isNull());
        QVERIFY(loadMaskLayer(dir.filePath("missing.png")).isNull());
    }

    // A 16-bit grey PNG, as image tools write masks (with alpha when asked
    // for 16 bits), is read a row at a time and means what reading it whole
    // means: every grey value, alpha over every grey, and a file cut short,
    // which the usual reading then refuses with its reason.
    void readsDeepGreyPngAsAnyFile_data()
    {
        QTest::addColumn<bool>("alpha");
        QTest::addColumn<int>("keptBytes"); // 0: the whole file
        QTest::newRow("every grey") << false << 0;
        QTest::newRow("alpha over every grey") << true << 0;
        QTest::newRow("cut short") << false << 400;
        QTest::newRow("with alpha, cut short") << true << 3000;
    }

    void readsDeepGreyPngAsAnyFile()
    {
        QFETCH(bool, alpha);
        QFETCH(int, keptBytes);
        QTemporaryDir dir;
        // Every 16-bit grey once; with alpha, each grey under alphas
        // around the rule's edges too.
        QImage deep(256, 256, alpha ? QImage::Format_RGBA64 : QImage::Format_Grayscale16);
        for (int y = 0; y < 256; ++y)
            for (int x = 0; x < 256; ++x) {
                const auto grey = static_cast<quint16>(y * 256 + x);
                if (alpha) {
                    const auto a = static_cast<quint16>(65535 - (x * 7919 + y * 104729) % 40000);
                    reinterpret_cast<QRgba64*>(deep.scanLine(y))[x] =
                        QRgba64::fromRgba64(grey, grey, grey, a);
                } else {
                    reinterpret_cast<quint16*>(deep.scanLine(y))[x] = grey;
                }
            }
        const QString png = dir.filePath("deep.png");
        QVERIFY(alpha ? writeGreyAlphaPng(deep, png) : deep.save(png));
        if (keptBytes > 0) {
            QFile file(png);
            QVERIFY(file.resize(keptBytes));
        }
        ReadStatus status, expectedStatus;
        const QImage layer = loadMaskLayer(png, &status);
        const QImage expected = maskLayerFromImage(readImageFile(png, nullptr, &expectedStatus));
        QCOMPARE(layer, expected);
        QCOMPARE(status.error, expectedStatus.error);
        if (keptBytes == 0 && !alpha) {
            QCOMPARE(layer.pixel(255, 127), 0u);      // 32767
            QCOMPARE(layer.pixel(0, 128), MaskValue); // 32768
        }
    }

    // A sampling file: what each kind of pixel means, whatever program drew it.
    void readsSamplingPixels_data()
    {
        QTest::addColumn<QRgb>("pixel");
        QTest::addColumn<QRgb>("word");
        QTest::newRow("the program's copy-from green") << CopyFromValue << CopyFromValue;
        QTest::newRow("the program's never blue") << NeverCopyValue << NeverCopyValue;
        QTest::newRow("white: copy from") << qRgb(255, 255, 255) << CopyFromValue;
        QTest::newRow("light grey: copy from") << qRgb(140, 140, 140) << CopyFromValue;
        QTest::newRow("darker green: copy from") << qRgb(20, 150, 40) << CopyFromValue;
        QTest::newRow("darker blue: never") << qRgb(10, 20, 160) << NeverCopyValue;
        QTest::newRow("black: neither") << qRgb(0, 0, 0) << 0u;
        QTest::newRow("red: neither") << qRgb(255, 0, 0) << 0u;
        QTest::newRow("transparent white: neither") << qRgba(255, 255, 255, 100) << 0u;
        QTest::newRow("transparent: neither") << 0u << 0u;
    }

    void readsSamplingPixels()
    {
        QFETCH(QRgb, pixel);
        QFETCH(QRgb, word);
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(0);
        image.setPixel(1, 1, pixel);
        const QImage layer = samplingLayerFromImage(image);
        QCOMPARE(layer.format(), QImage::Format_ARGB32);
        QCOMPARE(layer.pixel(1, 1), word);
        QCOMPARE(layer.pixel(0, 0), 0u);
        // Without an alpha channel every pixel is opaque.
        QImage opaque = image.convertToFormat(QImage::Format_RGB888);
        if (qAlpha(pixel) == 255)
            QCOMPARE(samplingLayerFromImage(opaque).pixel(1, 1), word);
    }

    void samplingFileSitsBesideTheMask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<QString>("sampling");
        QTest::newRow("png") << "/p/roof.png" << "/p/roof.sample.png";
        QTest::newRow("two dots") << "/p/roof.v2.png" << "/p/roof.v2.sample.png";
        QTest::newRow("no suffix") << "/p.d/roof" << "/p.d/roof.sample.png";
        QTest::newRow("upper case") << "C:/p/ROOF.PNG" << "C:/p/ROOF.sample.png";
    }

    void samplingFileSitsBesideTheMask()
    {
        QFETCH(QString, mask);
        QFETCH(QString, sampling);
        QCOMPARE(samplingPathFor(mask), sampling);
    }

    void savedSamplingReadsBack()
    {
        QTemporaryDir dir;
        QImage layer(6, 4, QImage::Format_ARGB32);
        layer.fill(0);
        layer.setPixel(1, 1, CopyFromValue);
        layer.setPixel(4, 2, NeverCopyValue);
        const QString path = dir.filePath("m.sample.png");
        QVERIFY(layer.save(path));
        QCOMPARE(loadSamplingLayer(path), layer);
        // An old program reading it as a mask finds no mask in it.
        QCOMPARE(maskedFraction(loadMaskLayer(path)), 0.0);
        QVERIFY(loadSamplingLayer(dir.filePath("missing.png")).isNull());
    }
};

QTEST_GUILESS_MAIN(TstMaskFile)
#include "tst_maskfile.moc"
