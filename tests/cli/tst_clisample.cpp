// tessaly-cli --sample-mask: the sampling mask decides where the fill copies
// from, and one that cannot be used stops the run before any photo is read.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

namespace {

const QRgb Red = qRgb(200, 30, 30), Green = qRgb(30, 200, 30), Blue = qRgb(30, 30, 200);
const QSize PhotoSize(120, 90);
// Rows 40 to 49 lie inside the green stripe's rows 30 to 59, with ten rows to spare above and
// below.
const QRect Hole(50, 40, 20, 10); // in the green stripe, its band all green

// exitCode is -1 when the run timed out or did not exit normally; errors holds standard error.
struct Result {
    int exitCode;
    QString errors;
};

// TESSALY_CLI is a compile-time path to the program. The working directory is set so that relative
// arguments such as "mask.png" and "out" resolve inside the test's temporary folder.
Result runCli(const QStringList& arguments, const QString& workingDir)
{
    QProcess process;
    process.setWorkingDirectory(workingDir);
    process.start(QStringLiteral(TESSALY_CLI), arguments);
    if (!process.waitForFinished(60000))
        return {-1, QStringLiteral("did not finish")};
    // A crash reports -1, so any check for exit code 0 fails rather than reading a meaningless
    // code.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromLocal8Bit(process.readAllStandardError())};
}

// Three stripes across, a third of the height each: red, green, blue.
void makeStripedPhoto(const QString& path, const QSize& size = PhotoSize)
{
    QImage photo(size, QImage::Format_RGB32);
    const QRgb stripes[] = {Red, Green, Blue};
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x)
            photo.setPixel(x, y, stripes[3 * y / size.height()]);
    QVERIFY(photo.save(path));
}

// An image of @p size, @p colour over @p rects and @p background elsewhere.
void makeImage(const QString& path, const QSize& size, const QVector<QRect>& rects, QRgb colour,
               QRgb background = qRgb(0, 0, 0))
{
    // ARGB32 keeps the alpha of colour and background, which blue.png needs for its transparent
    // background.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(background);
    // QRect bottom and right are inclusive, so QRect(10, 5, 100, 15) paints x 10 to 109 and y 5 to
    // 19, which lies wholly in the red stripe.
    for (const QRect& r : rects)
        for (int y = r.top(); y <= r.bottom(); ++y)
            for (int x = r.left(); x <= r.right(); ++x)
                image.setPixel(x, y, colour);
    QVERIFY(image.save(path));
}

// Alpha is forced to opaque before inserting, so the set compares equal to qRgb constants whatever
// alpha the output file carries. A set holding exactly one colour means every hole pixel is that
// colour.
QSet<QRgb> coloursIn(const QImage& image, const QRect& rect)
{
    QSet<QRgb> colours;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            colours.insert(image.pixel(x, y) | 0xFF000000u);
    return colours;
}

} // namespace

class TstCliSample : public QObject {
    Q_OBJECT

private slots:
    void copiesFromWhereTheSamplingMaskSays_data()
    {
        QTest::addColumn<QString>("sampling"); // empty: no --sample-mask
        QTest::addColumn<QRgb>("expected");
        // Without a sampling mask the fill copies from around the hole, which is all green.
        QTest::newRow("without: the band") << QString() << Green;
        QTest::newRow("white over the red stripe") << "red.png" << Red;
        // blue.png marks rows 70 to 84, inside the blue stripe's rows 60 to 89.
        QTest::newRow("the window's own file, over the blue stripe") << "blue.png" << Blue;
    }

    void copiesFromWhereTheSamplingMaskSays()
    {
        QFETCH(QString, sampling);
        QFETCH(QRgb, expected);
        QTemporaryDir dir;
        makeStripedPhoto(dir.filePath("photo.png"));
        // The mask is white over Hole and opaque black everywhere else.
        makeImage(dir.filePath("mask.png"), PhotoSize, {Hole}, qRgb(255, 255, 255));
        makeImage(dir.filePath("red.png"), PhotoSize, {QRect(10, 5, 100, 15)},
                  qRgb(255, 255, 255));
        // As Save Mask writes it: copy-from green on transparent.
        makeImage(dir.filePath("blue.png"), PhotoSize, {QRect(10, 70, 100, 15)},
                  qRgba(0, 255, 0, 255), qRgba(0, 0, 0, 0));

        // --output-dir out makes the result land at out/photo.png, leaving photo.png itself
        // untouched for the comparison below.
        QStringList arguments{"--mask", "mask.png", "--quiet", "--output-dir", "out"};
        if (!sampling.isEmpty())
            arguments << "--sample-mask" << sampling;
        const Result result = runCli(arguments << "photo.png", dir.path());
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        const QImage filled(dir.filePath("out/photo.png"));
        QCOMPARE(coloursIn(filled, Hole), QSet<QRgb>{expected});
        // Pixels outside the hole must be unchanged. Copying the original into the hole and then
        // comparing whole images checks every outside pixel at once. Both images are converted to
        // RGB32 first, so alpha and format differences do not count.
        QImage outside = filled.convertToFormat(QImage::Format_RGB32);
        QImage original(dir.filePath("photo.png"));
        original = original.convertToFormat(QImage::Format_RGB32);
        for (int y = Hole.top(); y <= Hole.bottom(); ++y)
            for (int x = Hole.left(); x <= Hole.right(); ++x)
                outside.setPixel(x, y, original.pixel(x, y));
        QCOMPARE(outside, original);
    }

    // A mask laid on photos of other sizes takes its sampling area along:
    // the hole copies from the red stripe there too, not from its band.
    void placedMasksTakeTheSamplingAlong_data()
    {
        QTest::addColumn<QString>("placement");
        QTest::addColumn<QSize>("photoSize");
        QTest::addColumn<QRect>("hole"); // where the mask lands on that photo
        // The 120 × 90 mask sits at the top-left of the 160 × 90 photo, so the hole keeps its
        // coordinates.
        QTest::newRow("its own corner, a wider photo")
            << "corner:top-left" << QSize(160, 90) << Hole;
        // At twice the size, Hole (50, 40, 20, 10) becomes (100, 80, 40, 20). That is rows 80 to
        // 99, inside the green stripe's rows 60 to 119, while the red stripe now spans rows 0 to
        // 59.
        QTest::newRow("scaled, twice the size")
            << "scale" << QSize(240, 180) << QRect(100, 80, 40, 20);
    }

    void placedMasksTakeTheSamplingAlong()
    {
        QFETCH(QString, placement);
        QFETCH(QSize, photoSize);
        QFETCH(QRect, hole);
        QTemporaryDir dir;
        makeStripedPhoto(dir.filePath("photo.png"), photoSize);
        // The mask and sampling mask stay at 120 × 90 whatever the photo's size.
        makeImage(dir.filePath("mask.png"), PhotoSize, {Hole}, qRgb(255, 255, 255));
        makeImage(dir.filePath("red.png"), PhotoSize, {QRect(10, 5, 100, 15)},
                  qRgb(255, 255, 255));

        const Result result =
            runCli({"--mask", "mask.png", "--sample-mask", "red.png", "--place", placement,
                    "--quiet", "--output-dir", "out", "photo.png"},
                   dir.path());
        QVERIFY2(result.exitCode == 0, qPrintable(result.errors));
        QCOMPARE(coloursIn(QImage(dir.filePath("out/photo.png")), hole), QSet<QRgb>{Red});
    }

    void refusesASamplingMaskItCannotUse_data()
    {
        QTest::addColumn<QString>("sampling");
        QTest::addColumn<QString>("says");
        QTest::newRow("missing") << "nope.png"
                                 << "cannot read the sampling mask nope.png: No such file";
        QTest::newRow("not an image") << "text.png" << "cannot read the sampling mask text.png";
        // small.png is 40 × 30, so the message is expected to set its size against the mask's 120
        // × 90.
        QTest::newRow("another size") << "small.png"
                                      << "the sampling mask small.png is 40 × 30, the mask is "
                                         "120 × 90";
        // never.png marks pure blue, not white, on opaque black. The CLI is expected to report
        // that nothing is left to copy from.
        QTest::newRow("never over the whole band")
            << "never.png"
            << "the mask mask.png with the sampling mask never.png leaves nothing to copy from";
    }

    void refusesASamplingMaskItCannotUse()
    {
        QFETCH(QString, sampling);
        QFETCH(QString, says);
        QTemporaryDir dir;
        makeStripedPhoto(dir.filePath("photo.png"));
        makeImage(dir.filePath("mask.png"), PhotoSize, {Hole}, qRgb(255, 255, 255));
        // Every fixture is written for every row; each row names only one of them.
        makeImage(dir.filePath("small.png"), QSize(40, 30), {QRect(0, 0, 5, 5)},
                  qRgb(255, 255, 255));
        makeImage(dir.filePath("never.png"), PhotoSize, {QRect(30, 20, 60, 50)},
                  qRgb(0, 0, 255));
        // A plain text file with a .png name, so it exists but cannot be decoded.
        QFile text(dir.filePath("text.png"));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not an image");
        text.close();

        const Result result = runCli({"--mask", "mask.png", "--sample-mask", sampling,
                                      "--output-dir", "out", "photo.png"},
                                     dir.path());
        // Only failure is required here; the exact exit code is not checked.
        QVERIFY(result.exitCode != 0);
        QVERIFY2(result.errors.contains(says), qPrintable(result.errors));
        // No result may be written when the sampling mask is refused.
        QVERIFY(!QFileInfo::exists(dir.filePath("out/photo.png")));
    }
};

// Runs the test object without a GUI application object.
QTEST_GUILESS_MAIN(TstCliSample)
#include "tst_clisample.moc"
