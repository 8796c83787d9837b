// Finding the object near its place: a date stamp burned into sample photos
// at other offsets, on portrait copies and on crops of other sizes, is found
// and filled away; photos without it are reported as not matched.
#include "app/batchrun.h"
#include "app/imagefile.h"
#include "app/locate.h"
#include "app/maskplacement.h"
#include "engine/donorregion.h"
#include "engine/qt/qtpixels.h"

#include <QImageWriter>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

#include <exiv2/exiv2.hpp>

using namespace tessaly;

namespace {

const QRgb StampColour = qRgb(255, 138, 20);

// A stamp's colour, within what JPEG coding and the edge of a stroke leave
// of it.
bool stampColoured(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) > 90 && qGreen(p) < 190 && qBlue(p) < 90;
}

// "8.8.88" in segments 3 px thick, 64 x 18 px: the shape of a camera's
// date stamp, without depending on a font.
QList<QRect> stampStrokes(const QPoint& at)
{
    QList<QRect> strokes;
    const auto digit = [&](int x) {
        const int w = 10, h = 18, t = 3;
        strokes << QRect(x, 0, w, t) << QRect(x, (h - t) / 2, w, t) << QRect(x, h - t, w, t)
                << QRect(x, 0, t, h) << QRect(x + w - t, 0, t, h);
    };
    digit(0);
    strokes << QRect(13, 15, 3, 3);
    digit(19);
    strokes << QRect(32, 15, 3, 3);
    digit(38);
    digit(52);
    for (QRect& r : strokes)
        r.translate(at);
    return strokes;
}

QImage burned(QImage photo, const QPoint& at)
{
    photo = photo.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&photo);
    for (const QRect& r : stampStrokes(at))
        painter.fillRect(r, StampColour);
    return photo;
}

// The mask a user paints over the stamp at @p at: its strokes grown by 2 px.
QImage stampMask(const QSize& size, const QPoint& at)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0);
    QPainter painter(&mask);
    for (const QRect& r : stampStrokes(at))
        painter.fillRect(r.adjusted(-2, -2, 2, 2), QColor::fromRgba(MaskValue));
    return mask;
}

QImage sample(const char* name)
{
    return QImage(QString::fromLatin1(TESSALY_SAMPLES "/") + QLatin1String(name))
        .convertToFormat(QImage::Format_RGB32);
}

// Writes @p upright as a JPEG file that stores it turned back by Exif
// orientation @p orientation, as a camera held upright or sideways does.
QString writeJpeg(const QTemporaryDir& dir, const QString& name, const QImage& upright,
                  long orientation = 1)
{
    const QString path = dir.filePath(name);
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    if (!writer.write(inStoredFrame(upright, orientation)))
        return QString();
    if (orientation != 1) {
        const auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        file->readMetadata();
        Exiv2::ExifData exif;
        exif["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
        file->setExifData(exif);
        file->writeMetadata();
    }
    return path;
}

RunInputs inputsFor(const QImage& reference, const QImage& mask)
{
    RunInputs inputs;
    inputs.maskLayer = mask;
    inputs.maskRect = toQRect(boundingRectOf(constPixelsOf(mask)));
    inputs.donorLayer = QImage(mask.size(), QImage::Format_ARGB32);
    computeDefaultDonor(constPixelsOf(mask), toPixelRect(inputs.maskRect),
                        pixelsOf(inputs.donorLayer));
    inputs.levelCount = levelCountFor(toPixelRect(inputs.maskRect));
    inputs.locateReference = reference;
    return inputs;
}

// Stamp-coloured pixels of @p image within @p area.
int stampPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            count += stampColoured(image.pixel(x, y)) ? 1 : 0;
    return count;
}

// Stamp-coloured pixels of @p image where @p hole (of its size) is set.
int stampPixels(const QImage& image, const QImage& hole)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += hole.pixel(x, y) != 0 && stampColoured(image.pixel(x, y)) ? 1 : 0;
    return count;
}

} // namespace

class TstLocate : public QObject {
    Q_OBJECT

private slots:
    // The search on its own: the look of a region found again when moved,
    // and not found beyond the radius.
    void findsMovedLook_data()
    {
        QTest::addColumn<QPoint>("shift");
        QTest::addColumn<int>("radius");
        QTest::addColumn<bool>("found");
        QTest::newRow("in place") << QPoint(0, 0) << 5 << true;
        QTest::newRow("small, fine only") << QPoint(-4, 3) << 6 << true;
        QTest::newRow("medium") << QPoint(11, -9) << 16 << true;
        QTest::newRow("large") << QPoint(-30, 27) << 40 << true;
        QTest::newRow("larger") << QPoint(-61, 47) << 70 << true;
        QTest::newRow("beyond the radius") << QPoint(25, 0) << 10 << false;
    }
    void findsMovedLook()
    {
        QFETCH(QPoint, shift);
        QFETCH(int, radius);
        QFETCH(bool, found);
        const QImage photo = sample("seeding.jpg");
        const QPoint at(300, 200);
        QRect rect;
        const QImage look = lookAround(burned(photo, at), QRect(at, QSize(64, 18)), &rect);
        const QImage lookMask = stampMask(photo.size(), at).copy(rect);
        const LocateResult result =
            locateLook(burned(photo, at + shift), look, lookMask, rect.topLeft(), radius);
        QVERIFY(result.searched);
        QCOMPARE(result.found, found);
        if (found) {
            QCOMPARE(result.offset, shift);
            QVERIFY2(result.score > 0.8, qPrintable(QString::number(result.score)));
        }
    }

    // A region without shape cannot be found: nothing is claimed.
    void plainRegionIsNotSearched()
    {
        QImage photo(200, 100, QImage::Format_RGB32);
        photo.fill(qRgb(90, 120, 200));
        QRect rect;
        const QImage look = lookAround(photo, QRect(50, 40, 30, 10), &rect);
        const LocateResult result =
            locateLook(photo, look, stampMask(photo.size(), QPoint(50, 40)).copy(rect),
                       rect.topLeft(), 10);
        QVERIFY(!result.searched);
        QVERIFY(!result.found);
    }

    // The corpus: one mask painted on the reference; photos with the stamp
    // moved by up to 30 px, turned portrait copies, crops of other sizes;
    // every stamp is found and filled away, photos without it not matched.
    void corpus_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("placement");
        QTest::addColumn<QPoint>("shift");   // the stamp's drift, in the sensor's frame
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QRect>("crop");     // of the sensor frame; empty: the whole
        QTest::addColumn<bool>("stamped");

        const QRect whole;
        QTest::newRow("in place") << "seeding.jpg" << "same" << QPoint(0, 0) << 1 << whole << true;
        QTest::newRow("right 30") << "bridge.jpg" << "same" << QPoint(30, 0) << 1 << whole << true;
        QTest::newRow("up-left 21") << "seeding.jpg" << "same" << QPoint(-21, -21) << 1 << whole
                                    << true;
        QTest::newRow("down 17, left 29") << "bridge.jpg" << "same" << QPoint(-29, 17) << 1
                                          << whole << true;
        QTest::newRow("portrait 6") << "seeding.jpg" << "camera" << QPoint(4, -6) << 6 << whole
                                    << true;
        QTest::newRow("portrait 8") << "bridge.jpg" << "camera" << QPoint(-12, 9) << 8 << whole
                                    << true;
        QTest::newRow("crop, smaller") << "bridge.jpg" << "corner:bottom-right"
                                       << QPoint(8, 5) << 1 << QRect(40, 30, 920, 510) << true;
        QTest::newRow("crop, other aspect") << "seeding.jpg" << "corner:bottom-right"
                                            << QPoint(-15, 0) << 1 << QRect(0, 100, 960, 440)
                                            << true;
        QTest::newRow("no stamp") << "bridge.jpg" << "same" << QPoint() << 1 << whole << false;
        QTest::newRow("no stamp, portrait") << "seeding.jpg" << "camera" << QPoint() << 6 << whole
                                            << false;
        QTest::newRow("no stamp, crop") << "bridge.jpg" << "corner:bottom-right" << QPoint()
                                        << 1 << QRect(40, 30, 920, 510) << false;
    }
    void corpus()
    {
        QFETCH(QString, base);
        QFETCH(QString, placement);
        QFETCH(QPoint, shift);
        QFETCH(int, orientation);
        QFETCH(QRect, crop);
        QFETCH(bool, stamped);

        QTemporaryDir dir;
        // The stamp where a camera prints it, away from the samples' own.
        const QPoint at(700, 380);
        const QImage referencePhoto = burned(sample("seeding.jpg"), at);
        QVERIFY(!referencePhoto.isNull());
        const QImage mask = stampMask(referencePhoto.size(), at);

        const QImage plain = sample(qPrintable(base));
        const QRect stampArea = QRect(at + shift, QSize(64, 18)).adjusted(-2, -2, 2, 2);
        QCOMPARE(stampPixels(plain, stampArea.adjusted(-40, -40, 40, 40)), 0);
        QImage sensor = stamped ? burned(plain, at + shift) : plain;
        QRect stampInPhoto = stampArea;
        if (!crop.isEmpty()) {
            sensor = sensor.copy(crop);
            stampInPhoto.translate(-crop.topLeft());
        }
        // Held sideways: the file stores the sensor's frame and says how to
        // turn it; the photo as read is the sensor frame turned upright.
        const QImage upright = turnedUpright(sensor, orientation);
        const QString path = writeJpeg(dir, QStringLiteral("photo.jpg"), upright, orientation);
        QVERIFY(!path.isEmpty());
        // Where the stamp lies on the photo as read, with the margin the
        // mask gives it.
        const QImage hole = turnedUpright(
            stampMask(sensor.size(), stampInPhoto.topLeft() + QPoint(2, 2)), orientation);

        RunInputs inputs = inputsFor(referencePhoto, mask);
        inputs.paths = QStringList{path};
        inputs.outputPaths = QStringList{dir.filePath(QStringLiteral("out.png"))};
        QVERIFY(MaskPlacement::parse(placement, &inputs.placement));
        inputs.locateRadius = 40;
        BatchRun run(inputs);
        const ImageResult result = run.processImage(0, {});
        QCOMPARE(result.placement, inputs.placement.name());
        QVERIFY(result.located);
        if (!stamped) {
            QCOMPARE(result.outcome, ImageOutcome::NotMatched);
            QVERIFY2(result.score < 0.3, qPrintable(QString::number(result.score)));
            QVERIFY(result.reason.contains(QStringLiteral("not found")));
            return;
        }
        QVERIFY2(result.outcome == ImageOutcome::Written, qPrintable(result.reason));
        QVERIFY2(result.score > 0.85, qPrintable(QString::number(result.score)));
        const QImage read = readSourceImage(path).image;
        QVERIFY(stampPixels(read, hole) > 200); // the stamp was there
        const QImage out(inputs.outputPaths.first());
        QCOMPARE(out.size(), read.size());
        QCOMPARE(stampPixels(out, hole), 0);
    }
};

QTEST_GUILESS_MAIN(TstLocate)
#include "tst_locate.moc"
