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
