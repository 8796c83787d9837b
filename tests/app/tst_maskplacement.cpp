// Laying one mask on photos other than the one it was painted on: turned
// with the camera, kept at a corner, scaled; and the run that fills each
// photo under its own placed mask.
#include "app/batchrun.h"
#include "app/imagefile.h"
#include "app/maskplacement.h"
#include "engine/samplingarea.h"
#include "runinputsfixture.h"

#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <exiv2/exiv2.hpp>

using namespace tessaly;

// Registers MaskPlacement with Qt's meta-type system, which QTest::addColumn<MaskPlacement> and
// QFETCH need in order to carry placements as data-driven test rows.
Q_DECLARE_METATYPE(tessaly::MaskPlacement)

namespace {

// A 32-bit mask layer of @p size with the pixels of @p rects masked.
QImage maskLayer(const QSize& size, const QList<QRect>& rects)
{
    // Filling with 0 leaves every pixel unmasked. The loops then use QRect's inclusive bottom()
    // and right(), so QRect(80, 50, 10, 4) masks exactly 10 × 4 pixels: columns 80 to 89 and rows
    // 50 to 53.
    QImage layer(size, QImage::Format_ARGB32);
    layer.fill(0);
    for (const QRect& rect : rects)
        for (int y = rect.top(); y <= rect.bottom(); ++y)
            for (int x = rect.left(); x <= rect.right(); ++x)
                layer.setPixel(x, y, MaskValue);
    return layer;
}

// A photo-sized 8-bit image of @p placed: 255 where masked.
QImage photoMask(const PlacedMask& placed, const QSize& photo)
{
    // Each nonzero byte of placed.bits is written at its offset from placed.bounds' top-left. The
    // result shows the placed mask in photo coordinates, with 0 everywhere outside the bounds. It
    // indexes the photo directly, so the bounds have to lie within @p photo.
    QImage image(photo, QImage::Format_Grayscale8);
    image.fill(0);
    for (int y = 0; y < placed.bits.height(); ++y)
        for (int x = 0; x < placed.bits.width(); ++x)
            if (placed.bits.constScanLine(y)[x] != 0)
                image.scanLine(placed.bounds.top() + y)[placed.bounds.left() + x] = 255;
    return image;
}

// Reduces a layer to 255 for any nonzero pixel and 0 otherwise, the same two values photoMask
// writes, so the two kinds of image can be compared with QCOMPARE byte for byte. No fill is needed
// because the loops write every pixel.
QImage grey(const QImage& layer)
{
    QImage image(layer.size(), QImage::Format_Grayscale8);
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            image.scanLine(y)[x] = layer.pixel(x, y) != 0 ? 255 : 0;
    return image;
}

// Parses a placement name the tests know to be valid. Q_ASSERT checks it only in debug builds, and
// Q_UNUSED keeps release builds from warning about ok.
MaskPlacement placementNamed(const char* name)
{
    MaskPlacement placement;
    const bool ok = MaskPlacement::parse(QString::fromLatin1(name), &placement);
    Q_ASSERT(ok);
    Q_UNUSED(ok);
    return placement;
}

// Writes @p image as a JPEG file that asks viewers to turn it by Exif
// orientation @p orientation.
bool writeJpeg(const QImage& image, const QString& path, long orientation)
{
    // The pixels are written as given, in the stored frame. Exiv2 then reopens the file and
    // replaces its Exif block with a fresh one holding only the orientation tag. Only a failure of
    // Qt's writer returns false; errors from Exiv2 are not caught here.
    QImageWriter writer(path, "jpeg");
    writer.setQuality(95);
    if (!writer.write(image))
        return false;
    const auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    file->readMetadata();
    Exiv2::ExifData exif;
    exif["Exif.Image.Orientation"] = static_cast<uint16_t>(orientation);
    file->setExifData(exif);
    file->writeMetadata();
    return true;
}

} // namespace

// Data-driven checks of how placements are named and parsed, how orientations turn images, where
// each placement lays a mask, a sampling area and their donor band, and how a batch run applies a
// placement photo by photo.
class TstMaskPlacement : public QObject {
    Q_OBJECT

private slots:
    // "corner" alone means the bottom-right corner, and "center" is accepted but named "centre". A
    // corner word outside the five listed, an unknown name and an empty name are all rejected.
    void names_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("name");
        QTest::newRow("same") << "same" << true << "same";
        QTest::newRow("camera") << "camera" << true << "camera";
        QTest::newRow("scale") << "scale" << true << "scale";
        QTest::newRow("corner alone") << "corner" << true << "corner:bottom-right";
        QTest::newRow("top-left") << "corner:top-left" << true << "corner:top-left";
        QTest::newRow("top-right") << "corner:top-right" << true << "corner:top-right";
        QTest::newRow("bottom-left") << "corner:bottom-left" << true << "corner:bottom-left";
        QTest::newRow("centre") << "corner:centre" << true << "corner:centre";
        QTest::newRow("center") << "corner:center" << true << "corner:centre";
        QTest::newRow("other corner") << "corner:left" << false << "";
        QTest::newRow("unknown") << "stretch" << false << "";
        QTest::newRow("empty") << "" << false << "";
    }
    void names()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QFETCH(QString, name);
        MaskPlacement placement;
        // Starting from Scale, a kind none of the rejected texts could produce, lets a failed
        // parse be seen to leave the placement untouched.
        placement.kind = MaskPlacement::Scale;
        QCOMPARE(MaskPlacement::parse(text, &placement), valid);
        if (valid)
            QCOMPARE(placement.name(), name);
        else
            QCOMPARE(placement.kind, MaskPlacement::Scale); // left as it was
    }

    // The turn that photos get when read agrees with the one their file
    // undoes: each orientation's upright image goes back to the stored one.
    void turnsAsTheFilesDo_data()
    {
        QTest::addColumn<int>("orientation");
        // Exif defines orientations 1 to 8, and each row checks one of them.
        for (int o = 1; o <= 8; ++o)
            QTest::newRow(qPrintable(QStringLiteral("orientation %1").arg(o))) << o;
    }
    void turnsAsTheFilesDo()
    {
        QFETCH(int, orientation);
        // A 7 × 4 image is not square. Orientations 5 to 8 swap width and height and must give 4 ×
        // 7, so any mix-up of the axes fails the size check.
        const QImage stored = photoLike(QSize(7, 4), 3);
        const QImage upright = turnedUpright(stored, orientation);
        QCOMPARE(upright.size(), uprightSize(stored.size(), orientation));
        // Turning upright and back must give the stored image again, and uprightPoint must send
        // each stored pixel to the upright pixel that holds its value, so the three helpers agree
        // for every orientation.
        QCOMPARE(inStoredFrame(upright, orientation), stored);
        for (int y = 0; y < stored.height(); ++y)
            for (int x = 0; x < stored.width(); ++x) {
                const QPoint to = uprightPoint(QPoint(x, y), stored.size(), orientation);
                QCOMPARE(upright.pixel(to), stored.pixel(x, y));
            }
    }

    // Camera placement, for a mask painted on a photo of orientation
    // @p maskOrientation and laid on one of @p photoOrientation: the mask
    // lies where the same sensor pixels lie on the other photo.
    void cameraFrame_data()
    {
        QTest::addColumn<int>("maskOrientation");
        QTest::addColumn<int>("photoOrientation");
        for (int o = 1; o <= 8; ++o)
            QTest::newRow(qPrintable(QStringLiteral("landscape mask, photo %1").arg(o))) << 1 << o;
        QTest::newRow("portrait mask 6, photo 8") << 6 << 8;
        QTest::newRow("portrait mask 8, photo 1") << 8 << 1;
        QTest::newRow("mask 3, photo 5") << 3 << 5;
        QTest::newRow("mask 7, photo 7") << 7 << 7;
    }
    void cameraFrame()
    {
        QFETCH(int, maskOrientation);
        QFETCH(int, photoOrientation);
        // The stored frame of every photo in this test; photos of orientations 5 to 8 show it as
        // 40 × 60.
        const QSize sensor(60, 40);
        // A date stamp in the sensor's bottom-right corner, and a dot
        // elsewhere, so that a mirror shows.
        const QImage storedMask =
            grey(maskLayer(sensor, {QRect(40, 30, 15, 6), QRect(5, 3, 2, 2)}));
        // The mask as it would be painted on the upright view of a photo of maskOrientation: the
        // stored mask turned upright, then rebuilt as an ARGB layer with MaskValue wherever the
        // grey image is nonzero.
        const QImage painted = turnedUpright(storedMask, maskOrientation);
        QImage paintedLayer(painted.size(), QImage::Format_ARGB32);
        for (int y = 0; y < painted.height(); ++y)
            for (int x = 0; x < painted.width(); ++x)
                paintedLayer.setPixel(x, y, painted.constScanLine(y)[x] != 0 ? MaskValue : 0u);

        // The painted layer goes in together with its photo's orientation. The comparison below
        // checks that the placed result follows the sensor pixels, not the painted view.
        const MaskShape shape = maskShapeOf(paintedLayer, maskOrientation);
        const QSize photo = uprightSize(sensor, photoOrientation);
        const PlacedMask placed =
            placeMask(shape, placementNamed("camera"), photo, photoOrientation);
        QVERIFY2(placed.fits, qPrintable(placed.reason));
        // Expected: the stored mask turned upright by the photo's own orientation. With mask 6 and
        // photo 8, the sensor's bottom-right pixel (59, 39) is painted at (0, 59), bottom-left of
        // a 40 × 60 view, but must land at (39, 0), top-right of the other view.
        QCOMPARE(photoMask(placed, photo), turnedUpright(storedMask, photoOrientation));

        // A photo of another sensor size is passed over, with the reason.
        const PlacedMask other = placeMask(shape, placementNamed("camera"),
                                           uprightSize(QSize(60, 41), photoOrientation),
                                           photoOrientation);
        QVERIFY(!other.fits);
        QVERIFY(other.reason.contains(QStringLiteral("camera")));
    }

    // Each row gives a placement, a photo size, whether the mask fits, the stamp's expected
    // bounds, and the reason expected when it does not fit.
    void placements_data()
    {
        QTest::addColumn<MaskPlacement>("placement");
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<bool>("fits");
        QTest::addColumn<QRect>("bounds");
        QTest::addColumn<QString>("reason");

        // The mask: 10 x 4 at (80, 50) on a 100 x 60 frame, 10 px from the
        // right and 6 px from the bottom.
        const QRect stamp(80, 50, 10, 4);
        QTest::newRow("same, same size")
            << placementNamed("same") << QSize(100, 60) << true << stamp << "";
        QTest::newRow("same, other size")
            << placementNamed("same") << QSize(101, 60) << false << QRect()
            << "101 × 60, the mask is 100 × 60";
        // Bottom-right keeps the margins of 10 and 6 px. On 140 × 90 the stamp starts at 140 − 10
        // − 10 = 120 and 90 − 6 − 4 = 80; on 95 × 58 it starts at 75 and 48.
        QTest::newRow("bottom-right, larger")
            << placementNamed("corner:bottom-right") << QSize(140, 90) << true
            << QRect(120, 80, 10, 4) << "";
        QTest::newRow("bottom-right, smaller")
            << placementNamed("corner:bottom-right") << QSize(95, 58) << true
            << QRect(75, 48, 10, 4) << "";
        QTest::newRow("top-left, larger")
            << placementNamed("corner:top-left") << QSize(140, 90) << true << stamp << "";
        QTest::newRow("top-right")
            << placementNamed("corner:top-right") << QSize(140, 90) << true
            << QRect(120, 50, 10, 4) << "";
        QTest::newRow("bottom-left")
            << placementNamed("corner:bottom-left") << QSize(140, 90) << true
            << QRect(80, 80, 10, 4) << "";
        // Centre splits the size difference, and the half pixel goes up and left. A difference of
        // 21 gives an offset of 10 (x 90) and 11 gives 5 (y 55); −3 gives −2 in both directions (x
        // 78, y 48).
        QTest::newRow("centre, larger by odd pixels")
            << placementNamed("corner:centre") << QSize(121, 71) << true
            << QRect(90, 55, 10, 4) << "";
        QTest::newRow("centre, smaller by odd pixels")
            << placementNamed("corner:centre") << QSize(97, 57) << true
            << QRect(78, 48, 10, 4) << "";
        // Top-left keeps the stamp at columns 80 to 89, past the 85-pixel width, so the placement
        // is refused rather than cut.
        QTest::newRow("top-left, the stamp would be cut")
            << placementNamed("corner:top-left") << QSize(85, 60) << false << QRect()
            << "85 × 60: the mask would reach past its edge";
        // On 30 × 20, bottom-right moves the frame by −70 and −40. Its top-left falls off the
        // photo but holds only unmasked pixels, so the stamp lands at (10, 10) and the placement
        // still fits.
        QTest::newRow("unmasked parts falling off are dropped")
            << placementNamed("corner:bottom-right") << QSize(30, 20) << true
            << QRect(10, 10, 10, 4) << "";
        // Twice the size: nearest neighbour gives 20 x 8 at (160, 100),
        // grown by a pixel all round.
        QTest::newRow("scale, twice")
            << placementNamed("scale") << QSize(200, 120) << true << QRect(159, 99, 22, 10) << "";
        // At factor 1 nothing is scaled, so the stamp keeps its bounds without the one-pixel
        // growth.
        QTest::newRow("scale, same size is not grown")
            << placementNamed("scale") << QSize(100, 60) << true << stamp << "";
        // 201 × 120 is 0.5 % off the mask's 5 : 3 aspect and is accepted. 204 × 120, 2 % off, and
        // a portrait photo are refused with the reason shown, so the tolerance lies between these
        // two.
        QTest::newRow("scale, aspect 0.5 % off")
            << placementNamed("scale") << QSize(201, 120) << true << QRect(160, 99, 22, 10)
            << "";
        QTest::newRow("scale, aspect 2 % off")
            << placementNamed("scale") << QSize(204, 120) << false << QRect()
            << "204 × 120, another aspect ratio than the mask's 100 × 60";
        QTest::newRow("scale, portrait")
            << placementNamed("scale") << QSize(60, 100) << false << QRect()
            << "60 × 100, another aspect ratio than the mask's 100 × 60";
    }
    // Every row starts from the same 100 × 60 mask and an unturned photo, so only the placement
    // and the photo size vary.
    void placements()
    {
        QFETCH(MaskPlacement, placement);
        QFETCH(QSize, photo);
        QFETCH(bool, fits);
        QFETCH(QRect, bounds);
        QFETCH(QString, reason);
        const MaskShape shape =
            maskShapeOf(maskLayer(QSize(100, 60), {QRect(80, 50, 10, 4)}));
        const PlacedMask placed = placeMask(shape, placement, photo, 1);
        QCOMPARE(placed.fits, fits);
        QCOMPARE(placed.reason, reason);
        // A refused placement is checked only by its reason; its bounds are not compared.
        if (!fits)
            return;
        QCOMPARE(placed.bounds, bounds);
        // Every pixel of the bounds is masked: the stamp is a rectangle.
        const QImage image = photoMask(placed, photo);
        // The whole photo is checked, so neither a stray masked pixel outside the bounds nor a
        // hole inside them goes unnoticed.
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                QCOMPARE(image.scanLine(y)[x] != 0, bounds.contains(x, y));
    }

    // A scaled mask still covers the object scaled with the photo: every
    // pixel the object covers on the larger photo is masked.
    void scaledMaskCoversScaledObject_data()
    {
        // Factors 1.5, 0.7 and about 2.37, covering growing and shrinking; the last is not a whole
        // number of pixels per mask pixel, so rounding at the edges is exercised.
        QTest::addColumn<QSize>("photo");
        QTest::newRow("1.5") << QSize(150, 90);
        QTest::newRow("0.7") << QSize(70, 42);
        QTest::newRow("2.37") << QSize(237, 142);
    }
    void scaledMaskCoversScaledObject()
    {
        QFETCH(QSize, photo);
        const QSize frame(100, 60);
        const QImage layer = maskLayer(frame, {QRect(30, 20, 25, 9), QRect(70, 41, 3, 3)});
        const PlacedMask placed = placeMask(maskShapeOf(layer), placementNamed("scale"), photo, 1);
        QVERIFY(placed.fits);
        const QImage mask = photoMask(placed, photo);
        // The object is the mask layer scaled with smooth filtering. Any pixel reaching 32 of 255
        // counts as covered, so partly covered edge pixels must be masked too. The mask only has
        // to cover the object, not match it.
        const QImage object = grey(layer)
                                  .scaled(photo, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_Grayscale8);
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                if (object.scanLine(y)[x] >= 32)
                    QVERIFY2(mask.scanLine(y)[x] != 0, qPrintable(QStringLiteral("%1, %2")
                                                                     .arg(x)
                                                                     .arg(y)));
    }

    // The donor band of a placed mask is the canvas's rule applied to it:
    // the same layers as photo-sized layers derived from it would give.
    void donorBandFollowsThePlacedMask()
    {
        // Bottom-right on 140 × 90 moves the mask by 40 and 30 px, sending the stamp to (120, 80)
        // and the 3 × 3 dot to (42, 32), so the band is compared around two separate pieces.
        const QSize photo(140, 90);
        const QImage layer = maskLayer(QSize(100, 60), {QRect(80, 50, 10, 4), QRect(2, 2, 3, 3)});
        const PlacedMask placed =
            placeMask(maskShapeOf(layer), placementNamed("corner:bottom-right"), photo, 1);
        QVERIFY(placed.fits);
        const RunInputs whole =
            runInputsFor(photo, QRect(), {}); // empty layers of the photo's size
        // The expected layers are built by hand. The placed bits are painted into a blank
        // photo-sized mask, and the default donor band is computed on it over the mask's bounding
        // rectangle.
        QImage mask = whole.maskLayer;
        for (int y = 0; y < placed.bits.height(); ++y)
            for (int x = 0; x < placed.bits.width(); ++x)
                if (placed.bits.constScanLine(y)[x] != 0)
                    mask.setPixel(placed.bounds.left() + x, placed.bounds.top() + y, MaskValue);
        QImage donor(photo, QImage::Format_ARGB32);
        computeDefaultDonor(constPixelsOf(mask), boundingRectOf(constPixelsOf(mask)),
                            pixelsOf(donor));

        // fill.area() must be the union of the donor's and the mask's bounding rectangles.
        // fill.mask and fill.donor cover only that area, offset by fill.left and fill.top, and the
        // loop treats pixels outside it as 0.
        const PlacedLayers layers(placed, photo);
        const FillLayers fill = layers.fillLayers();
        QCOMPARE(toQRect(fill.area()), toQRect(boundingRectOf(constPixelsOf(donor)))
                                           | toQRect(boundingRectOf(constPixelsOf(mask))));
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x) {
                const bool inside = toQRect(fill.area()).contains(x, y);
                const quint32 m = inside ? fill.mask.row(y - fill.top)[x - fill.left] : 0u;
                const quint32 d = inside ? fill.donor.row(y - fill.top)[x - fill.left] : 0u;
                // Only whether each pixel is set is compared, not the word stored there.
                QCOMPARE(m != 0, mask.pixel(x, y) != 0);
                QCOMPARE(d != 0, donor.pixel(x, y) != 0);
            }
    }

    // The sampling area is laid as the mask is: turned word for word with
    // the camera, kept at the corner and cut at the photo's edge, scaled
    // without mixing its words.
    void samplingGoesWhereTheMaskGoes_data()
    {
        QTest::addColumn<QString>("placement");
        QTest::addColumn<int>("photoOrientation");
        for (int o = 1; o <= 8; ++o)
            QTest::newRow(qPrintable(QStringLiteral("camera, photo %1").arg(o))) << "camera" << o;
        QTest::newRow("corner, a smaller photo") << "corner:bottom-right" << 1;
        QTest::newRow("scale") << "scale" << 1;
    }

    void samplingGoesWhereTheMaskGoes()
    {
        QFETCH(QString, placement);
        QFETCH(int, photoOrientation);
        // The sampling layer holds CopyFromValue in columns 1 to 19 and NeverCopyValue in columns
        // 20 to 29 of rows 2 to 11. rect is exactly that block, so the part passed to
        // placeSampling has no empty margin.
        const QSize frame(60, 40);
        const QImage layer = maskLayer(frame, {QRect(40, 30, 15, 6)});
        QImage sampling(frame, QImage::Format_ARGB32);
        sampling.fill(0);
        for (int y = 2; y < 12; ++y)
            for (int x = 1; x < 30; ++x)
                sampling.setPixel(x, y, x < 20 ? CopyFromValue : NeverCopyValue);
        const QRect rect(1, 2, 29, 10);
        const MaskShape shape = maskShapeOf(layer);
        MaskPlacement how;
        QVERIFY(MaskPlacement::parse(placement, &how));
        // Camera uses the upright size of the same frame, and scale uses 120 × 80, twice the
        // frame. The corner photo, 50 × 36, is 10 px narrower and 4 px lower.
        const QSize photo = how.kind == MaskPlacement::Camera
            ? uprightSize(frame, photoOrientation)
            : how.kind == MaskPlacement::Scale ? QSize(120, 80) : QSize(50, 36);
        const PlacedSampling laid =
            placeSampling(sampling.copy(rect), rect, shape, how, photo, photoOrientation);
        QVERIFY(!laid.bounds.isEmpty());
        // Whatever the placement, the laid words must lie inside the photo, so any part pushed
        // past its edge has been cut.
        QVERIFY(QRect(QPoint(), photo).contains(laid.bounds));
        QImage words(photo, QImage::Format_ARGB32);
        words.fill(0);
        for (int y = 0; y < laid.bounds.height(); ++y)
            for (int x = 0; x < laid.bounds.width(); ++x)
                words.setPixel(laid.bounds.left() + x, laid.bounds.top() + y,
                               laid.words.pixel(x, y));
        if (how.kind == MaskPlacement::Camera) {
            // With camera placement, the laid words must equal the whole sampling layer turned
            // upright, the same rule the mask follows in cameraFrame.
            QCOMPARE(words, turnedUpright(sampling, photoOrientation));
        } else if (how.kind == MaskPlacement::Corner) {
            // 10 px narrower and 4 px lower: the area moves with the corner,
            // its first 9 columns past the left edge.
            QCOMPARE(laid.bounds, QRect(0, 0, 20, 8));
            // Traced: rect (1, 2, 29, 10) moves by −10 and −4 to (−9, −2), and cutting at the edge
            // leaves columns 0 to 19 and rows 0 to 7. Photo pixel (0, 0) comes from frame column
            // 10, a CopyFromValue word, and (19, 7) from column 29, a NeverCopyValue word.
            QCOMPARE(words.pixel(0, 0), CopyFromValue);
            QCOMPARE(words.pixel(19, 7), NeverCopyValue);
        } else {
            // At factor 2, rect (1, 2, 29, 10) doubles to (2, 4, 58, 20); unlike the mask, it is
            // not grown.
            QCOMPARE(laid.bounds, QRect(2, 4, 58, 20));
            for (int y = 0; y < photo.height(); ++y)
                for (int x = 0; x < photo.width(); ++x) {
                    const QRgb word = words.pixel(x, y);
                    // Scaling must pick words, never blend them, so every pixel is 0 or one of the
                    // two values.
                    QVERIFY(word == 0 || word == CopyFromValue || word == NeverCopyValue);
                }
        }
    }

    // With a sampling area, the placed layers' donors are those the window
    // computes for the same mask and area painted on that photo.
    void placedBandFollowsTheSampling()
    {
        // As in donorBandFollowsThePlacedMask, bottom-right on 140 × 90 moves everything by 40 and
        // 30 px. Here the copy-from block (5, 5, 30, 8) goes along with the mask.
        const QSize frame(100, 60), photo(140, 90);
        const QImage layer = maskLayer(frame, {QRect(80, 50, 10, 4)});
        QImage sampling(frame, QImage::Format_ARGB32);
        sampling.fill(0);
        const QRect copyFrom(5, 5, 30, 8);
        for (int y = copyFrom.top(); y <= copyFrom.bottom(); ++y)
            for (int x = copyFrom.left(); x <= copyFrom.right(); ++x)
                sampling.setPixel(x, y, CopyFromValue);
        const MaskPlacement how = placementNamed("corner:bottom-right");
        const MaskShape shape = maskShapeOf(layer);
        const PlacedMask placed = placeMask(shape, how, photo, 1);
        QVERIFY(placed.fits);
        // placeSampling receives only the copied block and its rectangle in the frame, with the
        // same shape and placement as the mask.
        const PlacedLayers layers(
            placed, photo, placeSampling(sampling.copy(copyFrom), copyFrom, shape, how, photo, 1));

        // The same painted on the photo itself, 40 and 30 px further.
        const QPoint shift(40, 30);
        // The expected donors come from computeDonorWithSampling on layers painted directly on the
        // photo. The stamp, the copy-from block and the block's rectangle are all shifted by (40,
        // 30).
        const QImage mask = maskLayer(photo, {QRect(80, 50, 10, 4).translated(shift)});
        QImage words(photo, QImage::Format_ARGB32);
        words.fill(0);
        for (int y = copyFrom.top(); y <= copyFrom.bottom(); ++y)
            for (int x = copyFrom.left(); x <= copyFrom.right(); ++x)
                words.setPixel(x + shift.x(), y + shift.y(), CopyFromValue);
        QImage donor(photo, QImage::Format_ARGB32);
        computeDonorWithSampling(constPixelsOf(mask), boundingRectOf(constPixelsOf(mask)),
                                 constPixelsOf(words), toPixelRect(copyFrom.translated(shift)),
                                 pixelsOf(donor));
        const FillLayers fill = layers.fillLayers();
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x) {
                const bool inside = toQRect(fill.area()).contains(x, y);
                const quint32 d = inside ? fill.donor.row(y - fill.top)[x - fill.left] : 0u;
                // Only whether each donor pixel is set is compared; outside fill.area(), the
                // placed layers count as 0.
                QCOMPARE(d != 0, donor.pixel(x, y) != 0);
            }
    }

    // A placement that lays the mask where it was painted fills exactly as
    // a run without placement: the same bytes.
    void cameraOnUnturnedPhotosFillsAsSame()
    {
        const QSize size(160, 120);
        const QRect hole(100, 90, 30, 12);
        // Nothing but the image is set on the source, so there is no turn for camera placement to
        // apply, and it should lay the mask where it was painted.
        const QImage photo = photoLike(size, 7);
        RunInputs same = runInputsFor(size, hole, {});
        RunInputs camera = same;
        // The two runs differ only in their placement.
        camera.placement = placementNamed("camera");
        const BatchRun sameRun(same);
        const BatchRun cameraRun(camera);
        SourceImage source;
        source.image = photo;
        ImageResult sameWhy, cameraWhy;
        const QImage bySame = sameRun.fill(source, {}, &sameWhy);
        const QImage byCamera = cameraRun.fill(source, {}, &cameraWhy);
        QCOMPARE(sameWhy.outcome, ImageOutcome::Written);
        QCOMPARE(cameraWhy.outcome, ImageOutcome::Written);
        QCOMPARE(cameraWhy.placement, QStringLiteral("camera"));
        // The fill must change the photo, so equal outputs show that camera placement left the
        // fill as it was, not that neither run did anything.
        QVERIFY(bySame != photo);
        QCOMPARE(byCamera, bySame);
    }

    // A run with a placement fills each photo under its own placed mask and
    // passes over those it does not fit, saying why.
    void runPlacesTheMaskPerPhoto_data()
    {
        QTest::addColumn<MaskPlacement>("placement");
        QTest::addColumn<QSize>("photo");
        QTest::addColumn<int>("orientation");
        QTest::addColumn<QRect>("hole"); // where the photo changes; empty: passed over
        const QRect painted(100, 90, 30, 12);
        // The run's mask sits at (100, 90, 30, 12) on a 160 × 120 frame. Orientation 6 turns
        // stored (x, y) to (119 − y, x), so columns 100..129 and rows 90..101 become (18, 100, 12,
        // 30). Orientation 8 turns (x, y) to (y, 159 − x), giving (90, 30, 12, 30).
        QTest::newRow("camera, turned 6")
            << placementNamed("camera") << QSize(120, 160) << 6 << QRect(18, 100, 12, 30);
        QTest::newRow("camera, turned 8")
            << placementNamed("camera") << QSize(120, 160) << 8 << QRect(90, 30, 12, 30);
        QTest::newRow("camera, other sensor")
            << placementNamed("camera") << QSize(121, 160) << 6 << QRect();
        // Bottom-right on 200 × 150 moves the hole by 40 and 30 to (140, 120). Top-left on 120 ×
        // 100 leaves it reaching column 129, past the edge. Scale at factor 2 gives (200, 180, 60,
        // 24), grown by a pixel to (199, 179, 62, 26).
        QTest::newRow("corner, larger")
            << placementNamed("corner:bottom-right") << QSize(200, 150) << 1
            << QRect(140, 120, 30, 12);
        QTest::newRow("corner, too small")
            << placementNamed("corner:top-left") << QSize(120, 100) << 1 << QRect();
        QTest::newRow("scale, twice")
            << placementNamed("scale") << QSize(320, 240) << 1 << QRect(199, 179, 62, 26);
        QTest::newRow("same, other size")
            << placementNamed("same") << QSize(200, 150) << 1 << QRect();
    }
    void runPlacesTheMaskPerPhoto()
    {
        QFETCH(MaskPlacement, placement);
        QFETCH(QSize, photo);
        QFETCH(int, orientation);
        QFETCH(QRect, hole);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("photo.jpg"));
        const QImage upright = photoLike(photo, 11);
        // The upright test image is stored in the frame its orientation undoes and is tagged with
        // that orientation. Reading must therefore turn it back to @p photo's size and report the
        // orientation.
        QVERIFY(writeJpeg(inStoredFrame(upright, orientation), path, orientation));
        const SourceImage read = readSourceImage(path);
        QCOMPARE(read.image.size(), photo);
        QCOMPARE(read.metadata.storedOrientation(), long(orientation));

        // The run's mask is painted on a 160 × 120 frame, and the written file is its only photo.
        RunInputs inputs = runInputsFor(QSize(160, 120), QRect(100, 90, 30, 12), {path});
        inputs.placement = placement;
        BatchRun run(inputs);
        ImageResult why;
        const QImage filled = run.fill(read, {}, &why);
        // Every outcome, written or passed over, records the placement's name.
        QCOMPARE(why.placement, placement.name());
        // An empty expected hole means the photo is passed over: no image, the OtherSize outcome,
        // and a non-empty reason.
        if (hole.isEmpty()) {
            QVERIFY(filled.isNull());
            QCOMPARE(why.outcome, ImageOutcome::OtherSize);
            QVERIFY(!why.reason.isEmpty());
            return;
        }
        QCOMPARE(why.outcome, ImageOutcome::Written);
        // The comparison is against the decoded photo the run was given, converted to the filled
        // image's format. JPEG loss therefore plays no part, and pixel() values match wherever
        // nothing changed.
        const QImage before = read.image.convertToFormat(filled.format());
        QRect changed;
        for (int y = 0; y < photo.height(); ++y)
            for (int x = 0; x < photo.width(); ++x)
                if (filled.pixel(x, y) != before.pixel(x, y))
                    changed |= QRect(x, y, 1, 1);
        // Every changed pixel must lie inside the expected hole.
        QVERIFY2(hole.contains(changed), qPrintable(QStringLiteral("changed %1,%2 %3x%4")
                                                        .arg(changed.x())
                                                        .arg(changed.y())
                                                        .arg(changed.width())
                                                        .arg(changed.height())));
        // The changed pixels' bounding box must also cover more than half the hole's area; for a
        // 30 × 12 hole that means more than 180 pixels. A fill in the right place but far too
        // small therefore fails.
        QVERIFY(changed.width() * changed.height() > hole.width() * hole.height() / 2);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TstMaskPlacement)
#include "tst_maskplacement.moc"
