// A batch run with its edges blended: the written results differ from the
// plain fill's only in the filled pixels, and there lose the fill's step.
#include "app/batchrun.h"
#include "engine/qt/qtedgeblend.h"
#include "runinputsfixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace tessaly;

namespace {

// The photo is 120 by 90 and the hole covers columns 40 to 69 and rows 30 to 49; every helper and
// both tests share these two values.
const QSize PhotoSize(120, 90);
const QRect Hole(40, 30, 30, 20);

// Stripes on a slope.
QImage slopePhoto(QImage::Format format)
{
    // The slope is built at 16 bits a sample and then converted, so every tested format starts
    // from the same colours; alpha 200 * 257 is not opaque, and formats without alpha drop it when
    // converted.
    QImage photo(PhotoSize, QImage::Format_RGBA64);
    for (int y = 0; y < PhotoSize.height(); ++y)
        for (int x = 0; x < PhotoSize.width(); ++x) {
            const auto level = [&](double base) {
                // Rows come in bands of three, and every other band is 40 levels brighter: rows 0
                // to 2 add 0, rows 3 to 5 add 40.
                const double stripe = (y / 3) % 2 * 40.0;
                // Levels are worked out on an 8-bit scale and multiplied by 257 for 16 bits: at x
                // = 10, y = 4 the red level is 20 + 40 + 13 + 3.6 = 76.6, which gives 19686.
                return static_cast<quint16>(std::lround((base + stripe + 1.3 * x + 0.9 * y) * 257.0));
            };
            photo.setPixelColor(x, y, QColor(QRgba64::fromRgba64(level(20), level(50), level(35),
                                                                 200 * 257)));
        }
    return photo.convertToFormat(format);
}

// Step across the hole's outline, in levels of 16 bits: for each kept pixel
// beside the hole, |it - the mean of its filled neighbours|, averaged over
// pixels and colours.
double outlineStep(const QImage& image)
{
    // Only pixels outside the hole with a 4-neighbour inside it are counted; the corner pixels
    // touch it only diagonally and are skipped. That leaves 2 * 30 + 2 * 20 = 100 pixels and 300
    // samples, so count is never zero for this Hole.
    double sum = 0;
    int count = 0;
    // These are the four direct neighbours: left, right, up and down.
    const int dx[] = {-1, 1, 0, 0}, dy[] = {0, 0, -1, 1};
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (Hole.contains(x, y))
                continue;
            double inside[3] = {0, 0, 0};
            int n = 0;
            for (int d = 0; d < 4; ++d) {
                if (!Hole.contains(x + dx[d], y + dy[d]))
                    continue;
                const QRgba64 p = image.pixelColor(x + dx[d], y + dy[d]).rgba64();
                inside[0] += p.red();
                inside[1] += p.green();
                inside[2] += p.blue();
                ++n;
            }
            // This pixel does not touch the hole, so it has no step to measure.
            if (n == 0)
                continue;
            const QRgba64 p = image.pixelColor(x, y).rgba64();
            // Differences are taken in 16-bit levels for each colour; callers subtract the
            // untouched image's own step, which leaves only the step the fill adds.
            sum += std::abs(p.red() - inside[0] / n) + std::abs(p.green() - inside[1] / n)
                 + std::abs(p.blue() - inside[2] / n);
            count += 3;
        }
    return sum / count;
}

// Pixels outside the hole whose stored value differs between @p a and @p b.
int changedOutside(const QImage& a, const QImage& b)
{
    // Pixels are compared by their 16-bit colour, so a format change that keeps the values counts
    // as no change. Both images must have the size of the photo.
    int changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (!Hole.contains(x, y) && a.pixelColor(x, y).rgba64() != b.pixelColor(x, y).rgba64())
                ++changed;
    return changed;
}

} // namespace

class TstBatchBlend : public QObject {
    Q_OBJECT

private slots:
    void writesTheBlendOnlyInsideTheHole_data();
    void writesTheBlendOnlyInsideTheHole();
    void blendsEveryFormatInPlace_data();
    void blendsEveryFormatInPlace();
};

void TstBatchBlend::writesTheBlendOnlyInsideTheHole_data()
{
    QTest::addColumn<int>("format");
    // blended tells whether blending should change the written result; it is false where the blend
    // must leave the fill as it is.
    QTest::addColumn<bool>("blended");

    QTest::newRow("8-bit colour") << int(QImage::Format_RGB32) << true;
    QTest::newRow("8-bit with alpha") << int(QImage::Format_ARGB32) << true;
    QTest::newRow("8-bit grey") << int(QImage::Format_Grayscale8) << true;
    QTest::newRow("16-bit grey") << int(QImage::Format_Grayscale16) << true;
    QTest::newRow("16-bit with alpha") << int(QImage::Format_RGBA64) << true;
    // A palette holds no colours between its entries: left as the fill made it.
    QTest::newRow("palette") << int(QImage::Format_Indexed8) << false;
}

void TstBatchBlend::writesTheBlendOnlyInsideTheHole()
{
    QFETCH(int, format);
    QFETCH(bool, blended);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The run reads the saved file, so each result is compared with what the file decodes to
    // (stored), not with the image kept in memory.
    QImage photo = slopePhoto(static_cast<QImage::Format>(format));
    if (format == QImage::Format_Indexed8) {
        // An opaque palette of the slope's own colours.
        photo = slopePhoto(QImage::Format_RGB32).convertToFormat(QImage::Format_Indexed8,
                                                                 Qt::ThresholdDither);
    }
    const QString source = dir.filePath(QStringLiteral("slope.png"));
    QVERIFY(photo.save(source));
    const QImage stored(source);

    // The results are indexed by the blend flag: [0] holds the plain fill and [1] the blended one.
    QImage results[2];
    for (const bool blend : {false, true}) {
        // runInputsFor derives the default donor band, and it is replaced just below; the mask and
        // the hole stay as derived.
        RunInputs inputs = runInputsFor(PhotoSize, Hole, {source});
        inputs.destinationMode = IntoFolder;
        inputs.destinationFolder = dir.filePath(blend ? QStringLiteral("blend") : QStringLiteral("plain"));
        QVERIFY(QDir().mkpath(inputs.destinationFolder));
        // Donors only at the left edge, where the slope is darker: the fill
        // finds the stripes there, some 60 levels below the hole's own.
        inputs.donorLayer.fill(0);
        // Columns 0 to 23 of every row become donors.
        for (int y = 0; y < PhotoSize.height(); ++y)
            for (int x = 0; x < 24; ++x)
                inputs.donorLayer.setPixel(x, y, DonorValue);
        inputs.blendEdges = blend;
        BatchRun run(inputs);
        run.run();
        // There is a single path, so result 0 is the only one.
        QCOMPARE(int(run.results().at(0).outcome), int(ImageOutcome::Written));
        results[blend] = QImage(run.outputPath(0));
        QVERIFY(!results[blend].isNull());
        // Both runs must write the file back in the format it was read in.
        QCOMPARE(results[blend].format(), stored.format());
        // Neither the plain run nor the blended one may change any pixel outside the hole.
        QCOMPARE(changedOutside(results[blend], stored), 0);
    }

    // The plain fill has to change something inside the hole, or the step comparison below would
    // prove nothing.
    int changedInside = 0;
    for (int y = Hole.top(); y <= Hole.bottom(); ++y)
        for (int x = Hole.left(); x <= Hole.right(); ++x)
            changedInside += results[0].pixelColor(x, y) != stored.pixelColor(x, y);
    QVERIFY(changedInside > 0);
    // Subtracting the stored image's step leaves the step added by the fill alone, measured in
    // 16-bit levels.
    const double plainStep = outlineStep(results[0]) - outlineStep(stored);
    const double blendStep = outlineStep(results[1]) - outlineStep(stored);
    if (blended) {
        // The plain fill must leave a step of more than one 8-bit level (257 in 16 bits), so that
        // there is something for the blend to reduce.
        QVERIFY2(plainStep > 257.0, qPrintable(QString::number(plainStep / 257.0)));
        // Blending must cut the added step to under a quarter of the plain fill's step.
        QVERIFY2(blendStep < plainStep / 4,
                 qPrintable(QStringLiteral("%1 -> %2 levels").arg(plainStep / 257.0).arg(blendStep / 257.0)));
    } else {
        // For the palette case the blended output must match the plain output exactly.
        QCOMPARE(results[1], results[0]);
    }
}

void TstBatchBlend::blendsEveryFormatInPlace_data()
{
    QTest::addColumn<int>("format");
    QTest::addColumn<bool>("blended");

    // These rows call blendEdges directly on an image in memory instead of going through a batch
    // run.
    QTest::newRow("RGB888") << int(QImage::Format_RGB888) << true;
    QTest::newRow("RGBA8888") << int(QImage::Format_RGBA8888) << true;
    QTest::newRow("RGBX64") << int(QImage::Format_RGBX64) << true;
    // Blended in a copy of 8 or 16 bits a sample.
    QTest::newRow("ARGB32 premultiplied") << int(QImage::Format_ARGB32_Premultiplied) << true;
    QTest::newRow("RGB16") << int(QImage::Format_RGB16) << true;
    QTest::newRow("RGB30") << int(QImage::Format_RGB30) << true;
    QTest::newRow("A2BGR30 premultiplied") << int(QImage::Format_A2BGR30_Premultiplied) << true;
    QTest::newRow("RGBA64 premultiplied") << int(QImage::Format_RGBA64_Premultiplied) << true;
    QTest::newRow("mono") << int(QImage::Format_Mono) << false;
    QTest::newRow("alpha only") << int(QImage::Format_Alpha8) << false;
}

// The hole of a photo in any format, brightened as a fill from a brighter
// place would leave it: the blend takes the step away, in the format, and
// leaves every other pixel's bytes as they were.
void TstBatchBlend::blendsEveryFormatInPlace()
{
    QFETCH(int, format);
    QFETCH(bool, blended);

    // truth is the untouched slope. Inside the hole, filled is 30 levels brighter in each colour;
    // even at (69, 49) green only reaches 223.8 + 30, which stays below 256 levels.
    QImage truth = slopePhoto(QImage::Format_RGBA64);
    QImage filled = truth;
    for (int y = Hole.top(); y <= Hole.bottom(); ++y)
        for (int x = Hole.left(); x <= Hole.right(); ++x) {
            QRgba64 p = filled.pixelColor(x, y).rgba64();
            p.setRed(static_cast<quint16>(p.red() + 30 * 257));
            p.setGreen(static_cast<quint16>(p.green() + 30 * 257));
            p.setBlue(static_cast<quint16>(p.blue() + 30 * 257));
            filled.setPixelColor(x, y, QColor(p));
        }
    // Both images are converted only after the brightening, so each format quantises the step in
    // its own way.
    truth = truth.convertToFormat(static_cast<QImage::Format>(format));
    filled = filled.convertToFormat(static_cast<QImage::Format>(format));
    // before is the filled image before blending; the byte comparisons and the unblended case are
    // checked against it.
    const QImage before = filled;

    // The roles hold one byte per pixel, row by row; hole pixels carry MaskedBit and all the
    // others stay zero.
    std::vector<std::uint8_t> roles(static_cast<std::size_t>(PhotoSize.width() * PhotoSize.height()));
    for (int y = Hole.top(); y <= Hole.bottom(); ++y)
        for (int x = Hole.left(); x <= Hole.right(); ++x)
            roles[static_cast<std::size_t>(y * PhotoSize.width() + x)] = MaskedBit;
    FillLayers layers;
    layers.roles = {roles.data(), PhotoSize.width(), PhotoSize.height(), PhotoSize.width()};

    // blendEdges tells whether it blended; for mono and alpha-only it must return false.
    QCOMPARE(blendEdges(filled, layers), blended);
    QCOMPARE(filled.format(), before.format());
    // Bytes per pixel come from depth, and are at least 1: RGB888 gives 3, RGB16 gives 2, RGBA64
    // gives 8. Formats under 8 bits are left out of the byte check, and the unblended case
    // compares them whole instead.
    const auto bytes = static_cast<std::size_t>(std::max(filled.depth() / 8, 1));
    for (int y = 0; y < PhotoSize.height(); ++y)
        for (int x = 0; x < PhotoSize.width(); ++x)
            if (!Hole.contains(x, y) && filled.depth() >= 8)
                QVERIFY2(std::memcmp(filled.constScanLine(y) + std::size_t(x) * bytes,
                                     before.constScanLine(y) + std::size_t(x) * bytes, bytes) == 0,
                         qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
    if (!blended) {
        QCOMPARE(filled, before);
        return;
    }
    // As in outlineStep's callers, the slope's own step, taken from truth, is subtracted from both
    // measurements.
    const double stepBefore = outlineStep(before) - outlineStep(truth);
    const double stepAfter = outlineStep(filled) - outlineStep(truth);
    // Even after quantisation, the brightened hole must stand more than 5 levels above the slope
    // before blending.
    QVERIFY2(stepBefore > 5 * 257.0, qPrintable(QString::number(stepBefore / 257.0)));
    // Blending has to cut that step to under a quarter.
    QVERIFY2(stepAfter < stepBefore / 4,
             qPrintable(QStringLiteral("%1 -> %2 levels").arg(stepBefore / 257.0).arg(stepAfter / 257.0)));
}

QTEST_GUILESS_MAIN(TstBatchBlend)
#include "tst_batchblend.moc"
