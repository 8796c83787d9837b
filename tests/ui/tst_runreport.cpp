// The window's report of a run: a JPEG photo that was to keep its blocks
// and was written by re-encoding instead is counted, named with why, and
// marked so in its tool tip.
#include "ui/runreport.h"

#include <QtTest>

using namespace tessaly;

namespace {

ImageResult written(const QString& output, JpegBlocks blocks, const QString& fallback = {})
{
    ImageResult result;
    result.outcome = ImageOutcome::Written;
    result.outputPath = output;
    result.jpegBlocks = blocks;
    result.jpegFallback = fallback;
    return result;
}

} // namespace

class TstRunReport : public QObject {
    Q_OBJECT

private slots:
    void countsAndNamesTheJpegFallbacks()
    {
        const RunReport report(
            {"/in/a.jpg", "/in/b.jpg", "/in/c.png"},
            {written("/out/a.jpg", JpegBlocks::Kept),
             written("/out/b.jpg", JpegBlocks::ReEncoded, "arithmetic coding"),
             written("/out/c.png", JpegBlocks::NotAsked)});
        QVERIFY(report.allWritten());
        QCOMPARE(report.jpegFallbacks(), 1);
        QCOMPARE(report.summary(), QStringLiteral("Written: 3, JPEG blocks not kept: 1"));
        QCOMPARE(report.details(),
                 QStringList{"JPEG blocks not kept for /in/b.jpg: arithmetic coding"});
        QCOMPARE(RunReport::describe(written("/out/b.jpg", JpegBlocks::ReEncoded, "CMYK colours")),
                 QStringLiteral("Written: /out/b.jpg\nJPEG blocks not kept: CMYK colours"));
        QCOMPARE(RunReport::describe(written("/out/a.jpg", JpegBlocks::Kept)),
                 QStringLiteral("Written: /out/a.jpg"));
    }

    // Each photo's tool tip says how the mask was laid on it and where the
    // object was found; a photo where it was not is listed with why.
    void tellsPlacementAndOffset()
    {
        ImageResult moved = written("/out/a.jpg", JpegBlocks::NotAsked);
        moved.placement = QStringLiteral("camera");
        moved.located = moved.found = true;
        moved.offset = QPoint(4, -6);
        moved.score = 0.934;
        QCOMPARE(RunReport::describe(moved),
                 QStringLiteral("Written: /out/a.jpg\nPlacement: camera\n"
                                "Found 4, -6 px from its place (score 0.93)"));
        ImageResult missed;
        missed.outcome = ImageOutcome::NotMatched;
        missed.placement = QStringLiteral("same");
        missed.located = true;
        missed.score = 0.17;
        missed.reason = QStringLiteral("The object was not found within 30 px (best match 0.17).");
        QCOMPARE(RunReport::describe(missed),
                 QStringLiteral("Not matched: The object was not found within 30 px (best match "
                                "0.17).\nNot found (best score 0.17)"));
        const RunReport report({"/in/a.jpg", "/in/b.jpg"}, {moved, missed});
        QCOMPARE(report.summary(), QStringLiteral("Written: 1, Not matched: 1"));
        QCOMPARE(report.details(),
                 QStringList{"Not matched: /in/b.jpg (The object was not found within 30 px "
                             "(best match 0.17).)"});
    }

    void saysNothingOfJpegBlocksWhenAllWereKept()
    {
        const RunReport report({"/in/a.jpg"}, {written("/out/a.jpg", JpegBlocks::Kept)});
        QCOMPARE(report.jpegFallbacks(), 0);
        QCOMPARE(report.summary(), QStringLiteral("Written: 1"));
        QVERIFY(report.details().isEmpty());
    }
};

QTEST_MAIN(TstRunReport)
#include "tst_runreport.moc"
