// Reading any mask image into a mask layer.
#include "app/maskfile.h"
#include "engine/pixels.h"

#include <QtTest>

using namespace tessaly;

class TstMaskFile : public QObject {
    Q_OBJECT

private slots:
    void reducesToTwoValues_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QPoint>("masked");
        QTest::addColumn<QPoint>("unmasked");

        // The window's own files: opaque red on transparent.
        QImage saved(8, 6, QImage::Format_ARGB32);
        saved.fill(0);
        saved.setPixel(2, 2, 0xFFFF0000u);
        saved.setPixel(3, 2, 0x80000000u);  // alpha 128, even black, counts
        saved.setPixel(4, 2, 0x7FFFFFFFu);  // alpha 127, even white, does not
        QTest::newRow("red on transparent") << saved << QPoint(2, 2) << QPoint(4, 2);
        QTest::newRow("alpha 128 counts") << saved << QPoint(3, 2) << QPoint(0, 0);

        // White on black, grey and colour: the grey value decides.
        QImage grey(8, 6, QImage::Format_Grayscale8);
        grey.fill(0);
        grey.setPixel(1, 1, qRgb(128, 128, 128));
        grey.setPixel(2, 1, qRgb(127, 127, 127));
        QTest::newRow("grey 128 counts") << grey << QPoint(1, 1) << QPoint(2, 1);

        QImage colour(8, 6, QImage::Format_RGB32);
        colour.fill(qRgb(20, 10, 5)); // JPEG-ish noise in the black
        colour.setPixel(5, 5, qRgb(255, 255, 255));
        colour.setPixel(6, 5, qRgb(255, 0, 0)); // pure red is dark in grey
        QTest::newRow("white on black") << colour << QPoint(5, 5) << QPoint(6, 5);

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
};

QTEST_GUILESS_MAIN(TstMaskFile)
#include "tst_maskfile.moc"
