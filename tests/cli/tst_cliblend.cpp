// tessaly-cli --blend: the results differ from the plain fill's only under
// the mask, and the hole's outline steps less.
#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Whether the mask file marks pixel (x, y): opaque red, as the window saves it.
bool masked(const QImage& mask, int x, int y)
{
    return qAlpha(mask.pixel(x, y)) == 255 && qRed(mask.pixel(x, y)) == 255;
}

// For every kept pixel beside the hole, |it - the mean of its masked
// neighbours|, averaged over pixels and colours.
double outlineStep(const QImage& image, const QImage& mask)
{
    const int dx[] = {-1, 1, 0, 0}, dy[] = {0, 0, -1, 1};
    double sum = 0;
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            if (masked(mask, x, y))
                continue;
            double r = 0, g = 0, b = 0;
            int n = 0;
            for (int d = 0; d < 4; ++d) {
                const int nx = x + dx[d], ny = y + dy[d];
                if (nx < 0 || ny < 0 || nx >= image.width() || ny >= image.height()
                    || !masked(mask, nx, ny))
                    continue;
                const QRgb p = image.pixel(nx, ny);
                r += qRed(p);
                g += qGreen(p);
                b += qBlue(p);
                ++n;
            }
            if (n == 0)
                continue;
            const QRgb p = image.pixel(x, y);
            sum += std::abs(qRed(p) - r / n) + std::abs(qGreen(p) - g / n)
                 + std::abs(qBlue(p) - b / n);
            count += 3;
        }
    return sum / count;
}

} // namespace

class TstCliBlend : public QObject {
    Q_OBJECT

private slots:
    void blendChangesOnlyMaskedPixels();
};

void TstCliBlend::blendChangesOnlyMaskedPixels()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A sample photo as PNG, so that the results are compared without JPEG's
    // own changes; its date stamp is what the mask covers.
    const QString photo = dir.filePath(QStringLiteral("bridge.png"));
    QVERIFY(QImage(QStringLiteral(TESSALY_SAMPLES "/bridge.jpg")).save(photo));
    const QString maskPath = QStringLiteral(TESSALY_SAMPLES "/stamp-mask.png");
    const QImage mask(maskPath);
    QVERIFY(!mask.isNull());

    QImage results[2];
    for (const bool blend : {false, true}) {
        const QString out = dir.filePath(blend ? QStringLiteral("blend") : QStringLiteral("plain"));
        QStringList arguments{QStringLiteral("--quiet"), QStringLiteral("--json"),
                              QStringLiteral("--mask"), maskPath,
                              QStringLiteral("--output-dir"), out, photo};
        if (blend)
            arguments.prepend(QStringLiteral("--blend"));
        QProcess cli;
        cli.start(QStringLiteral(TESSALY_CLI), arguments);
        QVERIFY(cli.waitForFinished(60000));
        QCOMPARE(cli.exitCode(), 0);
        // The photo's JSON line says how it was filled.
        const QJsonObject line =
            QJsonDocument::fromJson(cli.readAllStandardOutput().split('\n').value(0)).object();
        QCOMPARE(line.value(QStringLiteral("type")).toString(), QStringLiteral("photo"));
        QCOMPARE(line.value(QStringLiteral("blend")), QJsonValue(blend));
        results[blend] = QImage(QDir(out).filePath(QStringLiteral("bridge.png")))
                             .convertToFormat(QImage::Format_RGB32);
        QVERIFY(!results[blend].isNull());
    }

    const QImage source = QImage(photo).convertToFormat(QImage::Format_RGB32);
    int outside = 0, inside = 0;
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x) {
            if (masked(mask, x, y)) {
                inside += results[1].pixel(x, y) != results[0].pixel(x, y);
            } else {
                outside += results[0].pixel(x, y) != source.pixel(x, y);
                outside += results[1].pixel(x, y) != source.pixel(x, y);
            }
        }
    QCOMPARE(outside, 0);
    QVERIFY(inside > 0);
    const double plain = outlineStep(results[0], mask);
    const double blended = outlineStep(results[1], mask);
    QVERIFY2(blended < plain, qPrintable(QStringLiteral("%1 -> %2").arg(plain).arg(blended)));
}

QTEST_GUILESS_MAIN(TstCliBlend)
#include "tst_cliblend.moc"
