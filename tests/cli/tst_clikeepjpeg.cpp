// tessaly-cli --keep-jpeg: the blocks of a JPEG photo away from the hole come
// back bit for bit, and every photo that cannot keep them is written by
// re-encoding, said on its line and counted in the summary.
#include "tests/app/jpegcoding.h"

#include <QDir>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <vector>

namespace {

using namespace jpegtest;

// Starts from a default Coding and sets only the two flags, so any other setting matches what the
// plain photo is encoded with.
Coding coded(bool cmyk, bool arithmetic)
{
    Coding how;
    how.cmyk = cmyk;
    how.arithmetic = arithmetic;
    return how;
}

// Gives an empty array when the file cannot be opened, so the caller cannot tell a missing file
// from an empty one.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Fails on empty bytes as well as on an open error or a short write, so an encoder that produced
// nothing makes the QVERIFY around this call fail.
bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return !bytes.isEmpty() && file.open(QIODevice::WriteOnly)
        && file.write(bytes) == bytes.size();
}

const QSize PhotoSize(200, 120);
// Covers x 90 to 112 and y 50 to 60 inclusive; divided by 16 these give MCU columns 5 to 7 and MCU
// row 3, the only MCUs whose blocks keepsEveryBlockAwayFromTheHole lets change.
const QRect Hole(90, 50, 23, 11);

// The window's mask file: opaque red over the hole, transparent elsewhere.
QString writeMask(const QTemporaryDir& dir)
{
    // ARGB32 keeps the transparent background in the saved PNG, and the loop's bounds are
    // inclusive because QRect's right() and bottom() are the last pixel inside.
    QImage mask(PhotoSize, QImage::Format_ARGB32);
    mask.fill(Qt::transparent);
    for (int y = Hole.top(); y <= Hole.bottom(); ++y)
        for (int x = Hole.left(); x <= Hole.right(); ++x)
            mask.setPixel(x, y, qRgba(255, 0, 0, 255));
    // An empty path means saving failed, which every caller checks with isEmpty.
    const QString path = dir.filePath(QStringLiteral("mask.png"));
    return mask.save(path) ? path : QString();
}

// exitCode stays -1 when the process does not finish in time, since runCli then returns before
// reading any output.
struct Run {
    int exitCode = -1;
    QList<QJsonObject> lines; // standard output, one object a line
    QString said;             // standard error
};

// Waits up to 60 s and skips empty pieces, so the trailing newline adds no line. A line that is
// not JSON still adds an empty object, so the last entry stays the summary.
Run runCli(const QStringList& arguments)
{
    Run run;
    QProcess cli;
    cli.start(QStringLiteral(TESSALY_CLI), arguments);
    if (!cli.waitForFinished(60000))
        return run;
    run.exitCode = cli.exitCode();
    for (const QByteArray& line : cli.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            run.lines << QJsonDocument::fromJson(line).object();
    // The human-readable report is read from here; countsThePhotosThatFellBack searches it when
    // the run has neither --json nor --quiet.
    run.said = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

// The photo line of @p name among @p lines.
QJsonObject photoLine(const QList<QJsonObject>& lines, const QString& name)
{
    // Matches on the file name only, whatever directory the "input" field holds. With no match it
    // returns an empty object, whose values read as empty strings, so the comparisons fail.
    for (const QJsonObject& line : lines)
        if (line.value(QStringLiteral("type")).toString() == QLatin1String("photo")
            && QFileInfo(line.value(QStringLiteral("input")).toString()).fileName() == name)
            return line;
    return QJsonObject();
}

} // namespace

class TstCliKeepJpeg : public QObject {
    Q_OBJECT

private slots:
    void keepsEveryBlockAwayFromTheHole();
    void countsThePhotosThatFellBack();
};

void TstCliKeepJpeg::keepsEveryBlockAwayFromTheHole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString photo = dir.filePath(QStringLiteral("photo.jpg"));
    // The default Coding is the case expected to keep its blocks.
    const QByteArray source = encoded(picture(PhotoSize), Coding());
    QVERIFY(writeFile(photo, source));
    const QString mask = writeMask(dir);
    QVERIFY(!mask.isEmpty());
    const QString out = dir.filePath(QStringLiteral("out"));
    const Run run = runCli({QStringLiteral("--keep-jpeg"), QStringLiteral("--json"),
                            QStringLiteral("--quiet"), QStringLiteral("--mask"), mask,
                            QStringLiteral("--mode"), QStringLiteral("folder"),
                            QStringLiteral("--output-dir"), out, photo});
    QCOMPARE(run.exitCode, 0);
    const QJsonObject line = photoLine(run.lines, QStringLiteral("photo.jpg"));
    QCOMPARE(line.value(QStringLiteral("outcome")).toString(), QStringLiteral("written"));
    QCOMPARE(line.value(QStringLiteral("keepJpeg")).toString(), QStringLiteral("kept"));

    // Components are paired by index, and three are required on both sides before any block is
    // compared.
    const std::vector<Blocks::Component> before = blocksOf(source).components;
    const std::vector<Blocks::Component> after =
        blocksOf(fileBytes(QDir(out).filePath("photo.jpg"))).components;
    QCOMPARE(after.size(), std::size_t(3));
    QCOMPARE(before.size(), std::size_t(3));
    // 4:2:0: an MCU is 16 x 16 pixels, two by two luma blocks and one block
    // of each chroma component.
    const QRect touched(Hole.left() / 16, Hole.top() / 16, Hole.right() / 16 - Hole.left() / 16 + 1,
                        Hole.bottom() / 16 - Hole.top() / 16 + 1);
    // kept counts identical blocks outside the touched MCUs, and changed counts differing blocks
    // inside them. Both must be positive, which shows that untouched blocks were compared and that
    // the fill reached the coefficients.
    int kept = 0, changed = 0;
    for (std::size_t c = 0; c < before.size(); ++c) {
        const Blocks::Component& was = before[c];
        const Blocks::Component& is = after[c];
        QCOMPARE(is.width, was.width);
        QCOMPARE(is.height, was.height);
        for (int y = 0; y < was.height; ++y)
            for (int x = 0; x < was.width; ++x) {
                // The whole Block object is compared byte for byte, so a coefficient off by one
                // counts as a change.
                const bool same = std::memcmp(&is.at(x, y), &was.at(x, y), sizeof(Block)) == 0;
                // Block (x, y) counts as touched when (x / h, y / v) lies in touched. Blocks there
                // are only counted; every other block must match.
                if (touched.contains(x / was.h, y / was.v)) {
                    changed += same ? 0 : 1;
                    continue;
                }
                kept += same ? 1 : 0;
                // QVERIFY2 ends the test function at the first mismatch and names its component
                // and block.
                QVERIFY2(same, qPrintable(QStringLiteral("component %1, block %2, %3")
                                              .arg(c).arg(x).arg(y)));
            }
    }
    QVERIFY(kept > 0);
    QVERIFY(changed > 0);
}

void TstCliKeepJpeg::countsThePhotosThatFellBack()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QImage image = picture(PhotoSize);
    QStringList photos;
    photos << dir.filePath(QStringLiteral("a-plain.jpg"));
    QVERIFY(writeFile(photos.last(), encoded(image, Coding())));
    photos << dir.filePath(QStringLiteral("b-cmyk.jpg"));
    // The CMYK photo is expected to fall back with the reason "CMYK colours".
    QVERIFY(writeFile(photos.last(), encoded(image, coded(true, false))));
    // Arithmetic coding where this libjpeg codes it.
    const QByteArray arithmetic = encoded(image, coded(false, true));
    // An empty encoding is taken to mean this libjpeg cannot code arithmetic, so the photo is left
    // out and only one fallback is expected.
    if (!arithmetic.isEmpty()) {
        photos << dir.filePath(QStringLiteral("c-arithmetic.jpg"));
        QVERIFY(writeFile(photos.last(), arithmetic));
    }
    // Every photo but a-plain.jpg is expected to fall back, which gives 2 when the arithmetic
    // photo exists and 1 otherwise.
    const int fallbacks = static_cast<int>(photos.size()) - 1;
    const QString mask = writeMask(dir);
    QVERIFY(!mask.isEmpty());

    // The JSON lines: a field per photo, and the counts in the summary.
    Run run = runCli(QStringList{QStringLiteral("--keep-jpeg"), QStringLiteral("--json"),
                                 QStringLiteral("--quiet"), QStringLiteral("--mask"), mask,
                                 QStringLiteral("--mode"), QStringLiteral("folder"),
                                 QStringLiteral("--output-dir"), dir.filePath("json")}
                     + photos);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(photoLine(run.lines, "a-plain.jpg").value("keepJpeg").toString(),
             QStringLiteral("kept"));
    QCOMPARE(photoLine(run.lines, "b-cmyk.jpg").value("keepJpeg").toString(),
             QStringLiteral("fallback: CMYK colours"));
    if (fallbacks == 2)
        QCOMPARE(photoLine(run.lines, "c-arithmetic.jpg").value("keepJpeg").toString(),
                 QStringLiteral("fallback: arithmetic coding"));
    QVERIFY(!run.lines.isEmpty());
    const QJsonObject summary = run.lines.last();
    QCOMPARE(summary.value("type").toString(), QStringLiteral("summary"));
    // A photo that fell back is still written, so written counts every photo while jpegKept stays
    // 1.
    QCOMPARE(summary.value("written").toInt(), photos.size());
    QCOMPARE(summary.value("jpegKept").toInt(), 1);
    QCOMPARE(summary.value("jpegReEncoded").toInt(), fallbacks);
    // Every fallback is a result all the same.
    for (const QString& photo : photos)
        QVERIFY(QFile::exists(dir.filePath("json/") + QFileInfo(photo).fileName()));

    // Without being asked, no photo has the field.
    run = runCli(QStringList{QStringLiteral("--json"), QStringLiteral("--quiet"),
                             QStringLiteral("--mask"), mask, QStringLiteral("--mode"),
                             QStringLiteral("folder"), QStringLiteral("--output-dir"),
                             dir.filePath("plain")}
                 + photos);
    QCOMPARE(run.exitCode, 0);
    // Without --keep-jpeg, neither the photo lines nor the summary carry the keep-JPEG fields.
    QVERIFY(!photoLine(run.lines, "b-cmyk.jpg").contains("keepJpeg"));
    QVERIFY(!run.lines.last().contains("jpegReEncoded"));

    // The human report: each fallback on its photo's line, and a count by
    // reason after the summary.
    run = runCli(QStringList{QStringLiteral("--keep-jpeg"), QStringLiteral("--mask"), mask,
                             QStringLiteral("--mode"), QStringLiteral("folder"),
                             QStringLiteral("--output-dir"), dir.filePath("said")}
                 + photos);
    QCOMPARE(run.exitCode, 0);
    // Without --json or --quiet, the per-photo lines and the count by reason appear on standard
    // error.
    QVERIFY2(run.said.contains(QStringLiteral("b-cmyk.jpg: written -> ")), qPrintable(run.said));
    QVERIFY2(run.said.contains(QStringLiteral("(re-encoded, JPEG blocks not kept: CMYK colours)")),
             qPrintable(run.said));
    // With one fallback the sentence uses the singular "photo" and lists one reason; with two it
    // lists both reasons in order.
    const QString counted = fallbacks == 2
        ? QStringLiteral("2 JPEG photos written by re-encoding: CMYK colours (1), "
                         "arithmetic coding (1)")
        : QStringLiteral("1 JPEG photo written by re-encoding: CMYK colours (1)");
    QVERIFY2(run.said.contains(counted), qPrintable(run.said));
}

QTEST_GUILESS_MAIN(TstCliKeepJpeg)
#include "tst_clikeepjpeg.moc"
