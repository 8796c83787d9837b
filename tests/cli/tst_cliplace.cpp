// tessaly-cli --place, --locate and --reference: the mask laid on photos of
// other sizes and found where the object moved, each photo's line saying
// how ("placement", "offset", "score"), and photos without the object
// reported as not matched.
#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// stampPixels accepts this colour with room to spare: red 255 > 200, green 138 between 90 and 190,
// blue 20 < 90.
const QRgb StampColour = qRgb(255, 138, 20);

// "8.8.88" in 3 px strokes, 64 x 18 px, at @p at.
QList<QRect> stampStrokes(const QPoint& at)
{
    // Four digit cells at x 0, 19, 38 and 52. Each has 10 x 3 bars at y 0, 7 and 15 and 3 x 18
    // uprights at x and x + 7, plus two 3 x 3 dots at x 13 and 32, y 15, all shifted by at.
    QList<QRect> strokes;
    for (const int x : {0, 19, 38, 52})
        strokes << QRect(x, 0, 10, 3) << QRect(x, 7, 10, 3) << QRect(x, 15, 10, 3)
                << QRect(x, 0, 3, 18) << QRect(x + 7, 0, 3, 18);
    strokes << QRect(13, 15, 3, 3) << QRect(32, 15, 3, 3);
    for (QRect& r : strokes)
        r.translate(at);
    return strokes;
}

// Converting to RGB32 drops alpha, so pixel reads and the saved PNGs hold plain colours; a missing
// sample gives a null image.
QImage sample(const char* name)
{
    return QImage(QString::fromLatin1(TESSALY_SAMPLES "/") + QLatin1String(name))
        .convertToFormat(QImage::Format_RGB32);
}

// The photo is taken by value, so painting changes only the returned copy and the caller's image
// is left as it was.
QImage burned(QImage photo, const QPoint& at)
{
    QPainter painter(&photo);
    for (const QRect& r : stampStrokes(at))
        painter.fillRect(r, StampColour);
    return photo;
}

// The area is inclusive of its right and bottom edges; a result of 0 means every stamp-coloured
// pixel there was filled.
int stampPixels(const QImage& image, const QRect& area)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            count += qRed(p) > 200 && qGreen(p) > 90 && qGreen(p) < 190 && qBlue(p) < 90;
        }
    return count;
}

struct Run {
    int exitCode = -1;
    QString errors;
    QList<QJsonObject> lines;
};

// Waits up to 120 s without checking the result, and standard error is decoded with the local
// 8-bit encoding.
Run runCli(const QStringList& arguments)
{
    QProcess cli;
    cli.start(QStringLiteral(TESSALY_CLI), arguments);
    cli.waitForFinished(120000);
    Run run;
    run.exitCode = cli.exitCode();
    run.errors = QString::fromLocal8Bit(cli.readAllStandardError());
    for (const QByteArray& line : cli.readAllStandardOutput().split('\n'))
        if (!line.isEmpty())
            run.lines << QJsonDocument::fromJson(line).object();
    return run;
}

// Compares "input" with the exact string that was passed to the CLI, so callers look up the same
// path they gave; with no match it returns an empty object.
QJsonObject lineFor(const Run& run, const QString& input)
{
    for (const QJsonObject& line : run.lines)
        if (line.value(QStringLiteral("input")).toString() == input)
            return line;
    return {};
}

} // namespace

class TstCliPlace : public QObject {
    Q_OBJECT

private slots:
    // Builds the files once for every test function. The reference has the stamp at (700, 380) and
    // moved has it at (712, 373). larger is 1000 x 600 with the stamp at (740, 440). Each mask
    // stroke is grown by 2 px on every side.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        // The mask painted over a stamp on the reference photo, 2 px round.
        const QPoint at(700, 380);
        const QImage reference = burned(sample("seeding.jpg"), at);
        QImage mask(reference.size(), QImage::Format_ARGB32);
        mask.fill(0);
        {
            QPainter painter(&mask);
            for (const QRect& r : stampStrokes(at))
                painter.fillRect(r.adjusted(-2, -2, 2, 2), QColor(255, 0, 0));
        }
        reference_ = dir_.filePath(QStringLiteral("reference.png"));
        mask_ = dir_.filePath(QStringLiteral("mask.png"));
        QVERIFY(reference.save(reference_));
        QVERIFY(mask.save(mask_));
        moved_ = dir_.filePath(QStringLiteral("moved.png"));
        // The shift burned in here, (12, -7), is the offset that locatesAndReports expects back.
        QVERIFY(burned(sample("bridge.jpg"), at + QPoint(12, -7)).save(moved_));
        plain_ = dir_.filePath(QStringLiteral("plain.png"));
        QVERIFY(sample("bridge.jpg").save(plain_));
        larger_ = dir_.filePath(QStringLiteral("larger.png"));
        QImage larger(1000, 600, QImage::Format_RGB32);
        {
            QPainter painter(&larger);
            // scaled(1000, 600) ignores the aspect ratio. The stamp keeps its distance to the
            // corner only if the reference is 40 px narrower and 60 px shorter than 1000 x 600.
            painter.drawImage(QPoint(0, 0), sample("bridge.jpg").scaled(1000, 600));
        }
        // The same distance to the bottom-right corner as on the reference.
        QVERIFY(burned(larger, at + QPoint(40, 60)).save(larger_));
    }

    void locatesAndReports()
    {
        const QString out = dir_.filePath(QStringLiteral("located"));
        const Run run = runCli({QStringLiteral("--json"), QStringLiteral("--mask"), mask_,
                                QStringLiteral("--reference"), reference_,
                                QStringLiteral("--locate"), QStringLiteral("20"),
                                QStringLiteral("--output-dir"), out, moved_, plain_});
        // The photo without the stamp is passed over, which gives exit code 1 rather than 0.
        QCOMPARE(run.exitCode, 1); // one photo passed over
        const QJsonObject moved = lineFor(run, moved_);
        QCOMPARE(moved.value(QStringLiteral("outcome")).toString(), QStringLiteral("written"));
        QCOMPARE(moved.value(QStringLiteral("placement")).toString(), QStringLiteral("same"));
        QCOMPARE(moved.value(QStringLiteral("offset")).toArray(), (QJsonArray{12, -7}));
        QVERIFY(moved.value(QStringLiteral("score")).toDouble() >= 0.75);
        const QImage result(QDir(out).filePath(QStringLiteral("moved.png")));
        // The stamp's rectangle at its moved position holds no stamp-coloured pixel, so the mask
        // was filled where the stamp was found.
        QCOMPARE(stampPixels(result, QRect(700 + 12, 380 - 7, 64, 18)), 0);

        const QJsonObject plain = lineFor(run, plain_);
        QCOMPARE(plain.value(QStringLiteral("outcome")).toString(),
                 QStringLiteral("not-matched"));
        QVERIFY(!plain.contains(QStringLiteral("offset")));
        QVERIFY(plain.value(QStringLiteral("score")).toDouble() < 0.75);
        QVERIFY(plain.value(QStringLiteral("reason")).toString().contains(
            QStringLiteral("not found")));
        // A photo that was not matched gets no result file, and the summary counts it under
        // notMatched.
        QVERIFY(!QFile::exists(QDir(out).filePath(QStringLiteral("plain.png"))));
        QCOMPARE(run.lines.last().value(QStringLiteral("notMatched")).toInt(), 1);
    }

    // --not-found fill: the photo without the object is filled where the
    // mask lies, and says so.
    void fillsWhereNotFound()
    {
        const QString out = dir_.filePath(QStringLiteral("filled"));
        const Run run = runCli({QStringLiteral("--json"), QStringLiteral("--mask"), mask_,
                                QStringLiteral("--reference"), reference_,
                                QStringLiteral("--locate"), QStringLiteral("20"),
                                QStringLiteral("--not-found"), QStringLiteral("fill"),
                                QStringLiteral("--output-dir"), out, plain_});
        // With --not-found fill the same photo is filled where the mask lies, so nothing is passed
        // over and the run exits with 0.
        QCOMPARE(run.exitCode, 0);
        const QJsonObject plain = lineFor(run, plain_);
        QCOMPARE(plain.value(QStringLiteral("outcome")).toString(), QStringLiteral("written"));
        QVERIFY(!plain.contains(QStringLiteral("offset")));
        QVERIFY(plain.contains(QStringLiteral("score")));
    }

    void placements_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("placement");
        // "same" and "scale" cannot place the mask on larger_, whose size differs, while both
        // corner modes write a result.
        QTest::newRow("same passes over") << "same" << "other-size" << "same";
        QTest::newRow("corner") << "corner" << "written" << "corner:bottom-right";
        QTest::newRow("top-left")
            << "corner:top-left" << "written" << "corner:top-left";
        QTest::newRow("scale, another aspect ratio") << "scale" << "other-size" << "scale";
    }
    void placements()
    {
        QFETCH(QString, place);
        QFETCH(QString, outcome);
        QFETCH(QString, placement);
        // The ':' in the placement becomes '-', so for example "corner:bottom-right" writes to
        // "placed-corner-bottom-right".
        const QString out = dir_.filePath(QStringLiteral("placed-") + QString(placement).replace(
                                                                          QLatin1Char(':'),
                                                                          QLatin1Char('-')));
        const Run run = runCli({QStringLiteral("--json"), QStringLiteral("--mask"), mask_,
                                QStringLiteral("--place"), place,
                                QStringLiteral("--output-dir"), out, larger_});
        const QJsonObject line = lineFor(run, larger_);
        QCOMPARE(line.value(QStringLiteral("outcome")).toString(), outcome);
        QCOMPARE(line.value(QStringLiteral("placement")).toString(), placement);
        // Only the bottom-right case is checked for pixels: there the mask laid at the corner
        // covers the stamp at (740, 440).
        if (placement == QLatin1String("corner:bottom-right")) {
            const QImage result(QDir(out).filePath(QStringLiteral("larger.png")));
            QCOMPARE(stampPixels(result, QRect(740, 440, 64, 18)), 0);
        }
    }

    void refusesWrongUse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown placement")
            << QStringList{QStringLiteral("--place"), QStringLiteral("stretch")}
            << "unknown --place 'stretch'";
        QTest::newRow("unknown corner")
            << QStringList{QStringLiteral("--place"), QStringLiteral("corner:left")}
            << "unknown --place 'corner:left'";
        QTest::newRow("locate without reference")
            << QStringList{QStringLiteral("--locate"), QStringLiteral("10")}
            << "--locate needs --reference";
        QTest::newRow("radius not a number")
            << QStringList{QStringLiteral("--locate"), QStringLiteral("far")}
            << "--locate takes a whole number";
        QTest::newRow("not-found without locate")
            << QStringList{QStringLiteral("--not-found"), QStringLiteral("fill")}
            << "--not-found goes with --locate";
    }
    void refusesWrongUse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        const Run run = runCli(QStringList{QStringLiteral("--mask"), mask_} + arguments
                               + QStringList{plain_});
        // Each misuse exits with 2, and the message on standard error names the problem.
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errors.contains(message), qPrintable(run.errors));
    }

    // A reference of another size than the mask is refused before any photo.
    void refusesReferenceOfOtherSize()
    {
        // larger_ is 1000 x 600, a different size from the mask, which was made at the reference
        // photo's size.
        const Run run = runCli({QStringLiteral("--mask"), mask_, QStringLiteral("--reference"),
                                larger_, QStringLiteral("--locate"), QStringLiteral("5"),
                                QStringLiteral("--dry-run"), plain_});
        QCOMPARE(run.exitCode, 2);
        QVERIFY2(run.errors.contains(QStringLiteral("the reference")), qPrintable(run.errors));
    }

    // --dry-run says which photos the placement takes, without reading them.
    void dryRunPlaces()
    {
        const Run run = runCli({QStringLiteral("--json"), QStringLiteral("--dry-run"),
                                QStringLiteral("--mask"), mask_, QStringLiteral("--place"),
                                QStringLiteral("corner:top-left"), larger_, plain_});
        QCOMPARE(run.exitCode, 0);
        // With --dry-run both photos are reported as planned, including plain_, whose size larger_
        // does not share.
        QCOMPARE(lineFor(run, larger_).value(QStringLiteral("outcome")).toString(),
                 QStringLiteral("planned"));
        QCOMPARE(lineFor(run, plain_).value(QStringLiteral("outcome")).toString(),
                 QStringLiteral("planned"));
    }

private:
    // Lives as long as the test object, so the files made in initTestCase remain for every test
    // function.
    QTemporaryDir dir_;
    QString reference_, mask_, moved_, plain_, larger_;
};

QTEST_GUILESS_MAIN(TstCliPlace)
#include "tst_cliplace.moc"
