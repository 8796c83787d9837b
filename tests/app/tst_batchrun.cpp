// The batch run: output names, skipped images, formats, progress, cancelling.
#include "app/batchrun.h"
#include "app/photomemory.h"
#include "tests/app/runinputsfixture.h"
#include "engine/donorregion.h"
#include "engine/qt/qtpixels.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace tessaly;

namespace {

// The address space the process holds now, in bytes.
rlim_t addressSpaceInUse()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    // Takes the first space-separated field, the total program size in pages. A missing or
    // non-numeric field turns into 0 through toULongLong, and the caller rejects 0.
    const auto pages = statm.readAll().split(' ').value(0).toULongLong();
    // Pages times the page size gives bytes, so 20000 pages of 4096 bytes is 81,920,000 bytes.
    return static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// A message handler is a plain function and cannot capture, so the lines go here. The one test
// that uses them clears this list before installing the handler.
QStringList debugLines;

// Keeps only debug-level messages, so a warning printed during the run does not change the count
// of timing lines that the test expects.
void collectDebug(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg)
        debugLines << text;
}

} // namespace

// Each `_data` slot fills a table, and the slot of the same name without `_data` runs once per
// row, reading that row's columns with QFETCH.
class TstBatchRun : public QObject {
    Q_OBJECT

private slots:
    // Modes are passed as plain ints. The rows show what each one expects. Mode 0 returns the
    // source and ignores the folder. Mode 1 keeps the file name up to its first dot, adds
    // "-inpainted" and then the text after the last dot. Mode 2 joins the folder and the file name
    // as text.
    void namesOutputs_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("output");

        QTest::newRow("overwrite") << "/in/photo.jpg" << 0 << "/out" << "/in/photo.jpg";
        // For "photo.2014.jpg" the base is "photo", taken before the first dot, and the suffix is
        // "jpg", taken after the last dot. That gives "photo-inpainted.jpg".
        QTest::newRow("rename: base to first dot, suffix from last")
            << "/in/photo.2014.jpg" << 1 << "" << "/in/photo-inpainted.jpg";
        QTest::newRow("rename: no dot") << "/in/scan" << 1 << "" << "/in/scan-inpainted";
        // A bare file name gets "./" as its folder in the output.
        QTest::newRow("rename: no folder") << "photo.jpg" << 1 << "" << "./photo-inpainted.jpg";
        QTest::newRow("rename: at the root") << "/photo.png" << 1 << "" << "/photo-inpainted.png";
        // Dots in folder names do not count. Only the file name is split, and "shot" has no dot,
        // so no suffix is added.
        QTest::newRow("rename: dotted folder")
            << "/in/v1.2/shot" << 1 << "" << "/in/v1.2/shot-inpainted";
        QTest::newRow("folder") << "/in/a.b.png" << 2 << "/out" << "/out/a.b.png";
        // The folder is joined exactly as typed, so a trailing slash leaves a double slash in the
        // output.
        QTest::newRow("folder as typed") << "/in/a.png" << 2 << "out/" << "out//a.png";
        // An empty folder still gets the separator, which puts the result at the root.
        QTest::newRow("folder empty") << "/in/a.b.png" << 2 << "" << "/a.b.png";
    }

    void namesOutputs()
    {
        QFETCH(QString, source);
        QFETCH(int, mode);
        QFETCH(QString, folder);
        QFETCH(QString, output);
        QCOMPARE(outputPathFor(source, mode, folder), output);
    }

    // No result of a run replaces another: later duplicates get the first
    // free numbered name, never one of the run's photos.
    void plansDistinctOutputs_data()
    {
        // An empty subPaths list means that folder mode uses the bare file name.
        QTest::addColumn<QStringList>("sources");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("subPaths");
        QTest::addColumn<QStringList>("outputs");

        // Three sources share the base "photo". The first keeps the plain name, and the later ones
        // take -2 and then -3, inserted before the suffix.
        QTest::newRow("rename: same base name")
            << QStringList{"/in/photo.2014.jpg", "/in/photo.2015.jpg", "/in/photo.2016.jpg"} << 1
            << QStringList()
            << QStringList{"/in/photo-inpainted.jpg", "/in/photo-inpainted-2.jpg",
                           "/in/photo-inpainted-3.jpg"};
        // "/in/x/..//p.b.png" resolves to /in, so it clashes with the first result and is
        // numbered. Its output keeps "x/.." but loses the doubled slash.
        QTest::newRow("rename: the same file by another path")
            << QStringList{"/in/p.a.png", "/in/x/..//p.b.png"} << 1 << QStringList()
            << QStringList{"/in/p-inpainted.png", "/in/x/../p-inpainted-2.png"};
        // The third source is itself named p-inpainted-2.jpg, so the second photo skips -2 and
        // takes -3. The third source's own result treats "p-inpainted-2" as its base.
        QTest::newRow("rename: a numbered name that is a source is skipped")
            << QStringList{"/in/p.1.jpg", "/in/p.2.jpg", "/in/p-inpainted-2.jpg"} << 1
            << QStringList()
            << QStringList{"/in/p-inpainted.jpg", "/in/p-inpainted-3.jpg",
                           "/in/p-inpainted-2-inpainted.jpg"};
        // a.jpg's plain result name is the second source, so a.jpg's result is numbered -2.
        QTest::newRow("rename: a result's own name is another photo of the run")
            << QStringList{"/in/a.jpg", "/in/a-inpainted.jpg"} << 1 << QStringList()
            << QStringList{"/in/a-inpainted-2.jpg", "/in/a-inpainted-inpainted.jpg"};
        // In folder mode /in/p.jpg would land on the second source, /out/p.jpg. It gets p-2
        // instead, while /out/p.jpg keeps its own name because overwriting itself is that source's
        // own result.
        QTest::newRow("folder: a result's own name is another photo of the run")
            << QStringList{"/in/p.jpg", "/out/p.jpg"} << 2 << QStringList()
            << QStringList{"/out/p-2.jpg", "/out/p.jpg"};
        QTest::newRow("rename: no dot")
            << QStringList{"/in/scan", "/in/scan"} << 1 << QStringList()
            << QStringList{"/in/scan-inpainted", "/in/scan-inpainted-2"};
        QTest::newRow("rename: distinct names stay")
            << QStringList{"/in/a.jpg", "/in/b.jpg"} << 1 << QStringList()
            << QStringList{"/in/a-inpainted.jpg", "/in/b-inpainted.jpg"};
        // /b/p-2.jpg takes /out/p-2.jpg for itself, so /c/p.jpg moves on to -3. In folder mode the
        // number goes before the last dot, which gives a.b-2.png.
        QTest::newRow("folder: same file name")
            << QStringList{"/a/p.jpg", "/b/p-2.jpg", "/c/p.jpg", "/d/a.b.png", "/e/a.b.png"} << 2
            << QStringList()
            << QStringList{"/out/p.jpg", "/out/p-2.jpg", "/out/p-3.jpg", "/out/a.b.png",
                           "/out/a.b-2.png"};
        // The third photo keeps p-2.jpg even though it comes after the clashing /b/p.jpg. Plain
        // names are all reserved before any number is handed out.
        QTest::newRow("folder: a later photo keeps its own name")
            << QStringList{"/a/p.jpg", "/b/p.jpg", "/c/p-2.jpg"} << 2 << QStringList()
            << QStringList{"/out/p.jpg", "/out/p-3.jpg", "/out/p-2.jpg"};
        // With sub-paths, each result goes under its own sub-folder, so equal file names in
        // different folders do not clash.
        QTest::newRow("folder: sub-paths")
            << QStringList{"/in/x/p.jpg", "/in/y/p.jpg"} << 2
            << QStringList{"x/p.jpg", "y/p.jpg"} << QStringList{"/out/x/p.jpg", "/out/y/p.jpg"};
        // Overwriting maps each source onto itself, and no numbering happens.
        QTest::newRow("overwrite: each over itself")
            << QStringList{"/in/a.jpg", "/in/b.jpg"} << 0 << QStringList()
            << QStringList{"/in/a.jpg", "/in/b.jpg"};
    }

    void plansDistinctOutputs()
    {
        QFETCH(QStringList, sources);
        QFETCH(int, mode);
        QFETCH(QStringList, subPaths);
        QFETCH(QStringList, outputs);
        // The folder is fixed at "/out" for every row. Only folder-mode rows use it.
        QCOMPARE(planOutputPaths(sources, mode, QStringLiteral("/out"), subPaths), outputs);
    }

    // Two photos whose names differ after the first dot: both results are
    // kept, and the run says which name the second got.
    void keepsBothResultsOfOneBaseName()
    {
        QTemporaryDir dir;
        const QSize size(64, 48);
        const QRect hole(20, 16, 12, 10);
        const QStringList paths = {dir.filePath("photo.2014.png"), dir.filePath("photo.2015.png")};
        QVERIFY(photoLike(size, 1).save(paths[0]));
        QVERIFY(photoLike(size, 2).save(paths[1]));
        // The run is built from RunInputs made by the fixture for this size, hole and list of
        // paths.
        BatchRun run(runInputsFor(size, hole, paths));
        run.run();
        // Results are indexed in the same order as the source list.
        QCOMPARE(run.results()[0].outcome, ImageOutcome::Written);
        QCOMPARE(run.results()[1].outcome, ImageOutcome::Written);
        QCOMPARE(run.results()[0].reason, QString());
        // A plain write has an empty reason. A renamed write gives the name it was written under.
        QCOMPARE(run.results()[1].reason, QStringLiteral("written as photo-inpainted-2.png"));
        QCOMPARE(run.results()[1].outputPath, dir.filePath("photo-inpainted-2.png"));
        // Each result is its own photo's: equal to it away from the hole.
        for (int i = 0; i < 2; ++i) {
            const QImage before(paths[i]);
            const QImage after(run.outputPath(i));
            QCOMPARE(after.size(), size);
            // (0,0) and (63,47) lie outside the hole, which covers x 20..31 and y 16..25, so they
            // must match the photo that was read.
            QCOMPARE(after.pixel(0, 0), before.pixel(0, 0));
            QCOMPARE(after.pixel(63, 47), before.pixel(63, 47));
        }
    }

    // A photo of the run named as another's result is a photo, not a place
    // to write: it is read as it was, and the other result goes beside it.
    void neverWritesOverAnotherPhotoOfTheRun()
    {
        QTemporaryDir dir;
        const QSize size(64, 48);
        const QStringList paths = {dir.filePath("a.png"), dir.filePath("a-inpainted.png")};
        QVERIFY(photoLike(size, 1).save(paths[0]));
        QVERIFY(photoLike(size, 2).save(paths[1]));
        QFile second(paths[1]);
        QVERIFY(second.open(QIODevice::ReadOnly));
        // The second photo's exact bytes are kept so that any write over it would show.
        const QByteArray before = second.readAll();
        second.close();
        BatchRun run(runInputsFor(size, QRect(20, 16, 12, 10), paths));
        run.run();
        QCOMPARE(run.results()[0].outcome, ImageOutcome::Written);
        // a.png's plain result name is taken by the second photo, so its result is numbered.
        QCOMPARE(run.results()[0].outputPath, dir.filePath("a-inpainted-2.png"));
        QCOMPARE(run.results()[1].outcome, ImageOutcome::Written);
        QVERIFY(second.open(QIODevice::ReadOnly));
        // The bytes are unchanged, so neither result was written over this photo.
        QCOMPARE(second.readAll(), before);
        // Filled from the photo itself: its corner is its own.
        QCOMPARE(QImage(run.outputPath(1)).pixel(0, 0), QImage(paths[1]).pixel(0, 0));
    }

    // A photo whose name has no dot: its result has none either and is
    // written in the photo's own format.
    void writesASourceWithoutADotInItsFormat()
    {
        QTemporaryDir dir;
        const QSize size(64, 48);
        const QString path = dir.filePath("scan");
        // The format is given explicitly because a name without a suffix gives the writer nothing
        // to go by.
        QVERIFY(photoLike(size, 4).save(path, "PNG"));
        BatchRun run(runInputsFor(size, QRect(20, 16, 12, 10), {path}));
        // Processes one image directly, without run(). The second argument is a callback that
        // takes an int, and it is empty here.
        const ImageResult result = run.processImage(0, {});
        QCOMPARE(result.outcome, ImageOutcome::Written);
        QCOMPARE(result.outputPath, dir.filePath("scan-inpainted"));
        QFile written(result.outputPath);
        QVERIFY(written.open(QIODevice::ReadOnly));
        // The first four bytes are the PNG signature. The result's format follows the source's
        // content, because the name has no suffix.
        QCOMPARE(written.peek(4), QByteArray("\x89PNG"));
        // Exactly two files remain, so no stray temporary or suffixed file is left behind.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files),
                 (QStringList{"scan", "scan-inpainted"}));
    }

    // Transparency survives the fill: outside the hole every pixel keeps its
    // alpha exactly; inside, each filled pixel is the colour and the alpha of
    // one pixel of the donor band.
    void keepsTheSourcesAlpha_data()
    {
        // The format is stored as an int and cast back to QImage::Format when it is used.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("argb png") << int(QImage::Format_ARGB32) << "png";
        QTest::newRow("argb tiff") << int(QImage::Format_ARGB32) << "tif";
        QTest::newRow("palette with transparency") << int(QImage::Format_Indexed8) << "png";
        QTest::newRow("16 bit with alpha") << int(QImage::Format_RGBA64) << "png";
    }

    void keepsTheSourcesAlpha()
    {
        QFETCH(int, format);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QSize size(64, 48);
        const QRect hole(20, 16, 12, 10);
        QImage source;
        // The palette has five entries with different alphas, including 0 and 7. Pixel indexes
        // cycle as (x/3 + y/2) % 5, so pixel (7,4) gets 2+2 = 4.
        if (format == QImage::Format_Indexed8) {
            source = QImage(size, QImage::Format_Indexed8);
            source.setColorTable({qRgba(10, 20, 30, 0), qRgba(200, 100, 50, 128),
                                  qRgba(1, 2, 3, 255), qRgba(250, 240, 230, 7),
                                  qRgba(90, 0, 90, 60)});
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x)
                    source.setPixel(x, y, static_cast<uint>((x / 3 + y / 2) % 5));
        } else {
            // The alpha is set per pixel as (x*37 + y*11) % 256, so pixel (1,1) gets 48. This
            // spreads many alpha values over the image before converting to the row's format.
            source = photoLike(size, 5).convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < size.height(); ++y) {
                // Reading a scan line as QRgb is valid here because ARGB32 holds one 32-bit word
                // per pixel.
                auto* row = reinterpret_cast<QRgb*>(source.scanLine(y));
                for (int x = 0; x < size.width(); ++x)
                    row[x] = (row[x] & 0xFFFFFFu) | static_cast<QRgb>((x * 37 + y * 11) % 256) << 24;
            }
            source = source.convertToFormat(QImage::Format(format));
        }
        const QString path = dir.filePath("source." + suffix);
        QVERIFY(source.save(path));
        // The image is read back from disk, so the comparisons use what the codec actually stored
        // and not the image in memory.
        const QImage stored(path);
        // If the file had dropped alpha, the test would prove nothing, so it stops here.
        QVERIFY(stored.hasAlphaChannel());

        RunInputs inputs = runInputsFor(size, hole, {path});
        // Collects every stored pixel lying under a non-zero donor-layer pixel. A filled pixel
        // must equal one of these words exactly, which rules out blended colours or alphas.
        QSet<QRgb> donorWords;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (inputs.donorLayer.pixel(x, y) != 0)
                    donorWords.insert(stored.pixel(x, y));
        // The inputs are moved into the run, which is why the donor set is gathered before this
        // line.
        BatchRun run(std::move(inputs));
        QCOMPARE(run.processImage(0, nullptr).outcome, ImageOutcome::Written);
        const QImage result(dir.filePath("source-inpainted." + suffix));
        QCOMPARE(result.format(), stored.format());
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // Outside the hole the colour and alpha must match exactly at 16-bit precision.
                if (!hole.contains(x, y))
                    QCOMPARE(result.pixelColor(x, y).rgba64(), stored.pixelColor(x, y).rgba64());
                else
                    QVERIFY2(donorWords.contains(result.pixel(x, y)),
                             qPrintable(QString::number(result.pixel(x, y), 16)));
            }
    }

    void fillsImagesOfTheMasksSizeOnly()
    {
        QTemporaryDir dir;
        const QSize size(120, 90);
        const QRect hole(40, 30, 30, 20);
        QStringList paths;
        // Four inputs: two at the mask's size, one rotated, and one broken file.
        for (const char* name : {"one.png", "two.png", "three.png", "broken.png"})
            paths << dir.filePath(QString::fromLatin1(name));
        QVERIFY(photoLike(size, 1).save(paths[0]));
        // 90x120 is the mask's 120x90 turned on its side, so the expected outcome is OtherSize.
        QVERIFY(photoLike(QSize(90, 120), 2).save(paths[1])); // other orientation
        QVERIFY(photoLike(size, 3).save(paths[2]));
        QFile broken(paths[3]);
        QVERIFY(broken.open(QIODevice::WriteOnly));
        // A PNG signature followed by garbage bytes, expected to come back as Unreadable.
        broken.write("\x89PNG broken");
        broken.close();

        BatchRun run(runInputsFor(size, hole, paths));
        QStringList messages;
        // Collects any message the run sends, so the test can check that skipped images send none.
        run.messages = [&](const QString& text) { messages << text; };
        QList<ImageOutcome> outcomes;
        for (int i = 0; i < paths.size(); ++i)
            outcomes << run.processImage(i, nullptr).outcome;
        QCOMPARE(outcomes, (QList<ImageOutcome>{ImageOutcome::Written, ImageOutcome::OtherSize,
                                                ImageOutcome::Written,
                                                ImageOutcome::Unreadable}));
        // Wrong-size and unreadable images are reported only through their outcomes, not through
        // messages.
        QVERIFY(messages.isEmpty());
        QVERIFY(!QFile::exists(dir.filePath("two-inpainted.png")));

        // The output differs from the source only under the mask.
        for (const char* name : {"one", "three"}) {
            const QImage before(dir.filePath(QString::fromLatin1(name) + QStringLiteral(".png")));
            const QImage after(dir.filePath(QString::fromLatin1(name) + QStringLiteral("-inpainted.png")));
            QCOMPARE(after.size(), size);
            int changed = 0;
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    const bool same = before.pixel(x, y) == after.pixel(x, y);
                    // Every pixel that changed must lie inside the hole.
                    QVERIFY(same || hole.contains(x, y));
                    changed += same ? 0 : 1;
                }
            // More than half of the hole's 600 pixels, so over 300, must change. This rules out a
            // fill that copies the photo back unchanged.
            QVERIFY(changed > hole.width() * hole.height() / 2);
        }
    }

    // Rows cover palette, grey, 16-bit colour and grey, and RGB, across png, bmp and tif files.
    void writesBackInTheSourcesFormat_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("suffix");
        QTest::newRow("palette") << int(QImage::Format_Indexed8) << "png";
        QTest::newRow("palette bmp") << int(QImage::Format_Indexed8) << "bmp";
        QTest::newRow("grey") << int(QImage::Format_Grayscale8) << "png";
        QTest::newRow("16 bit") << int(QImage::Format_RGBA64) << "png";
        QTest::newRow("16-bit grey") << int(QImage::Format_Grayscale16) << "png";
        QTest::newRow("16-bit grey tiff") << int(QImage::Format_Grayscale16) << "tif";
        QTest::newRow("rgb") << int(QImage::Format_RGB32) << "tif";
    }

    void writesBackInTheSourcesFormat()
    {
        QFETCH(int, format);
        QFETCH(QString, suffix);
        QTemporaryDir dir;
        const QSize size(64, 48);
        const QRect hole(20, 16, 12, 10);
        QImage source = photoLike(size, 7);
        if (format == QImage::Format_Indexed8)
            source = source.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        else
            source = source.convertToFormat(QImage::Format(format));
        // XORing red with (x+y) & 0xFF changes only the low byte. At (3,4) the value is 7, which
        // an 8-bit round trip would lose.
        if (format == QImage::Format_RGBA64) {
            // Use the low bits, which a detour through 8 bits would lose.
            for (int y = 0; y < size.height(); ++y)
                for (int x = 0; x < size.width(); ++x) {
                    QRgba64 p = source.pixelColor(x, y).rgba64();
                    p.setRed(static_cast<quint16>(p.red() ^ ((x + y) & 0xFF)));
                    source.setPixelColor(x, y, QColor::fromRgba64(p));
                }
        }
        // An 8-bit grey v becomes v*257 in 16 bits, so the high and low bytes are equal. XORing
        // the low byte makes them differ.
        if (format == QImage::Format_Grayscale16) {
            // Grey converted up from 8 bits repeats its high byte below it.
            for (int y = 0; y < size.height(); ++y) {
                // Grayscale16 stores one 16-bit word per pixel, so the scan line can be read as
                // quint16.
                auto* row = reinterpret_cast<quint16*>(source.scanLine(y));
                for (int x = 0; x < size.width(); ++x)
                    row[x] = static_cast<quint16>(row[x] ^ ((x + y) & 0xFF));
            }
        }
        const QString path = dir.filePath("source." + suffix);
        QVERIFY(source.save(path));
        const QImage stored(path);

        BatchRun run(runInputsFor(size, hole, {path}));
        QCOMPARE(run.processImage(0, nullptr).outcome, ImageOutcome::Written);
        const QImage result(dir.filePath("source-inpainted." + suffix));
        // The result must come back in the stored format. Only pixels outside the hole are
        // compared.
        QCOMPARE(result.format(), stored.format());
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (!hole.contains(x, y))
                    QCOMPARE(result.pixelColor(x, y).rgba64(), stored.pixelColor(x, y).rgba64());
    }

    // A preview fills with fill(): what it shows must be what the run writes.
    void fillShowsWhatTheRunWrites_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("rgb") << int(QImage::Format_RGB32);
        QTest::newRow("alpha") << int(QImage::Format_ARGB32);
        QTest::newRow("palette") << int(QImage::Format_Indexed8);
        QTest::newRow("grey") << int(QImage::Format_Grayscale8);
        QTest::newRow("16 bit") << int(QImage::Format_RGBA64);
    }

    void fillShowsWhatTheRunWrites()
    {
        QFETCH(int, format);
        QTemporaryDir dir;
        const QSize size(64, 48);
        const QRect hole(20, 16, 12, 10);
        // The photo is converted to the row's format and always saved as png.
        QImage photo = photoLike(size, 11);
        photo = format == QImage::Format_Indexed8
            ? photo.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither)
            : photo.convertToFormat(QImage::Format(format));
        const QString path = dir.filePath("photo.png");
        QVERIFY(photo.save(path));

        BatchRun run(runInputsFor(size, hole, {path}));
        ImageResult why;
        // Fills the image read by readSourceImage with no progress callback. The outcome and
        // reason are reported through `why`.
        const QImage filled = run.fill(readSourceImage(path), nullptr, &why);
        QCOMPARE(why.outcome, ImageOutcome::Written);
        QVERIFY(why.reason.isEmpty());
        // Nothing is written by the fill itself.
        QVERIFY(!QFile::exists(run.outputPath(0)));

        // The same image is then written by processImage, so the two results can be compared.
        QCOMPARE(run.processImage(0, nullptr).outcome, ImageOutcome::Written);
        const QImage written(run.outputPath(0));
        QCOMPARE(filled.size(), written.size());
        bool changed = false;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                // The filled image and the written one match exactly at 16 bits, so saving does
                // not alter what fill() produced.
                QCOMPARE(filled.pixelColor(x, y).rgba64(), written.pixelColor(x, y).rgba64());
                // At least one pixel must differ from the photo, otherwise the match above could
                // come from doing nothing.
                changed = changed || filled.pixel(x, y) != photo.pixel(x, y);
            }
        QVERIFY(changed);
    }

    // What fill() refuses, and why, as the run would pass it over.
    void fillSaysWhyItDidNotFill_data()
    {
        QTest::addColumn<QSize>("photoSize");
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<bool>("unreadable");
        QTest::addColumn<int>("outcome");
        // A cancel that is already set gives Interrupted even for a photo of the right size.
        QTest::newRow("cancelled") << QSize(64, 48) << true << false
                                   << int(ImageOutcome::Interrupted);
        QTest::newRow("other size") << QSize(48, 64) << false << false
                                    << int(ImageOutcome::OtherSize);
        // One differing dimension is enough to make the photo count as another size.
        QTest::newRow("other width only") << QSize(60, 48) << false << false
                                          << int(ImageOutcome::OtherSize);
        QTest::newRow("other height only") << QSize(64, 40) << false << false
                                           << int(ImageOutcome::OtherSize);
        // Text in a .png file gives Unreadable.
        QTest::newRow("unreadable") << QSize(64, 48) << false << true
                                    << int(ImageOutcome::Unreadable);
    }

    void fillSaysWhyItDidNotFill()
    {
        QFETCH(QSize, photoSize);
        QFETCH(bool, cancelled);
        QFETCH(bool, unreadable);
        QFETCH(int, outcome);
        QTemporaryDir dir;
        const QString path = dir.filePath("photo.png");
        if (unreadable) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not an image");
        } else {
            QVERIFY(photoLike(photoSize, 3).save(path));
        }
        // The mask is always 64x48. Only the photo's size changes between rows.
        BatchRun run(runInputsFor(QSize(64, 48), QRect(20, 16, 12, 10), {path}));
        // The flag is set before fill() is called, so the fill sees the cancel from the start.
        run.cancelFlag = cancelled;
        ImageResult why;
        // Each refusal returns a null image and still gives a reason.
        QVERIFY(run.fill(readSourceImage(path), nullptr, &why).isNull());
        QCOMPARE(int(why.outcome), outcome);
        QVERIFY(!why.reason.isEmpty());
        QVERIFY(!QFile::exists(run.outputPath(0)));
    }

    void reportsProgressAndLogsTheTimeSinceTheStart()
    {
        QTemporaryDir dir;
        const QSize size(240, 180);
        const QRect hole(60, 45, 120, 90); // 3 levels, more than 1500 targets
        QStringList paths = {dir.filePath("a.png"), dir.filePath("b.png")};
        QVERIFY(photoLike(size, 1).save(paths[0]));
        QVERIFY(photoLike(size, 2).save(paths[1]));
        RunInputs inputs = runInputsFor(size, hole, paths);
        // This guards the hole's size: the checks below rely on a fill of three levels.
        QCOMPARE(inputs.levelCount, 3);
        // Enables one "inpaint took N milliseconds" debug line per image, in the form the
        // expression below matches.
        inputs.debugEnabled = true;
        BatchRun run(inputs);
        QList<int> values;
        // The first image takes at least 30 ms longer than its fill, so that
        // a clock that stands still, or starts again with each image, shows.
        run.progress = [&](int value) {
            // Sleeps only on the first progress call, so the first image takes at least 30 ms more
            // than its fill alone.
            if (values.isEmpty())
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
            values << value;
        };

        debugLines.clear();
        // The collecting handler is active only during run(). The previous handler is put back
        // right after.
        const QtMessageHandler previous = qInstallMessageHandler(collectDebug);
        run.run();
        qInstallMessageHandler(previous);

        QVERIFY(!values.isEmpty());
        // The largest progress value must be at least 200 but no more than 298 for this two-image
        // run.
        QVERIFY(*std::max_element(values.begin(), values.end()) <= 298);
        QVERIFY(*std::max_element(values.begin(), values.end()) >= 200);
        // One timing line per image.
        QCOMPARE(debugLines.size(), 2);
        QList<int> millis;
        const QRegularExpression line(QStringLiteral("^inpaint took (\\d+) milliseconds$"));
        for (const QString& text : debugLines) {
            const auto match = line.match(text);
            QVERIFY2(match.hasMatch(), qPrintable(text));
            millis << match.captured(1).toInt();
        }
        // The first time includes the 30 ms sleep, so a clock that never moved would fail here.
        QVERIFY2(millis[0] >= 30, qPrintable(debugLines.join(", ")));
        // The second time is never smaller than the first. Times are counted from the start of the
        // run, not from the start of each image.
        QVERIFY2(millis[1] >= millis[0], qPrintable(debugLines.join(", ")));
    }

    // A part-filled photo is never written, in any mode: over its source it
    // would destroy the original. The images done before it stay.
    void cancelWritesNothingPartFilled_data()
    {
        QTest::addColumn<int>("mode");
        // The int values of the three mode names, used as rows.
        QTest::newRow("rename") << int(RenameBesideSource);
        QTest::newRow("overwrite") << int(OverwriteOriginal);
        QTest::newRow("folder") << int(IntoFolder);
    }

    void cancelWritesNothingPartFilled()
    {
        QFETCH(int, mode);
        QTemporaryDir dir;
        // The out folder is created so that folder mode can write the first image.
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const QSize size(200, 150);
        const QRect hole(50, 40, 80, 60);
        QStringList paths;
        QList<QByteArray> originals;
        // Five photos. Their bytes are kept so overwrite mode can prove the later sources were
        // left as they were.
        for (int i = 0; i < 5; ++i) {
            paths << dir.filePath(QStringLiteral("p%1.png").arg(i));
            QVERIFY(photoLike(size, quint32(i)).save(paths.last()));
            QFile file(paths.last());
            QVERIFY(file.open(QIODevice::ReadOnly));
            originals << file.readAll();
        }
        RunInputs inputs = runInputsFor(size, hole, paths);
        inputs.destinationMode = mode;
        inputs.destinationFolder = dir.filePath("out");
        BatchRun run(inputs);
        // Once the second image (index 1) reports progress, the run is cancelled partway through
        // that image's fill.
        run.progress = [&](int) {
            if (run.currentIndex == 1)
                run.cancelFlag = true;
        };
        QList<int> done;
        // Records which images reported being done. Images that never started are not expected to
        // report.
        run.imageDone = [&](int index, const ImageResult&) { done << index; };
        run.run();

        // The run stops on the image it was cancelled in and does not move on.
        QCOMPARE(run.currentIndex.load(), 1);
        QCOMPARE(done, (QList<int>{0, 1}));
        QList<ImageOutcome> outcomes;
        for (const ImageResult& result : run.results())
            outcomes << result.outcome;
        QCOMPARE(outcomes, (QList<ImageOutcome>{ImageOutcome::Written, ImageOutcome::Interrupted,
                                                ImageOutcome::NotStarted, ImageOutcome::NotStarted,
                                                ImageOutcome::NotStarted}));
        // Every result other than Written carries a reason.
        for (const ImageResult& result : run.results())
            QVERIFY(result.outcome == ImageOutcome::Written || !result.reason.isEmpty());
        for (int i = 0; i < 5; ++i) {
            const QString output = run.outputPath(i);
            // Each result records its planned path, even when the image never started.
            QCOMPARE(run.results()[std::size_t(i)].outputPath, output);
            if (i == 0) {
                QVERIFY(QFile::exists(output));
                continue;
            }
            // In overwrite mode the sources must still hold their original bytes. In the other
            // modes no output file may exist.
            if (mode == OverwriteOriginal) {
                QFile file(output);
                QVERIFY(file.open(QIODevice::ReadOnly));
                QVERIFY2(file.readAll() == originals[i], qPrintable(output));
            } else {
                QVERIFY2(!QFile::exists(output), qPrintable(output));
            }
        }
    }

    // The first photo of a run is read into the mask layer's memory, whose
    // pages are all in place, not into the donor layer's, mostly untouched.
    void leavesTheMaskLayersMemoryToTheFirstPhoto()
    {
        const QSize size(1600, 1400); // large enough to be mapped on its own
        const QRect hole(700, 600, 120, 90);
        // The fixture is called with a 1x1 size and no photos. Its layers are then replaced by
        // large ones built here.
        RunInputs inputs = runInputsFor(QSize(1, 1), QRect(), {});
        inputs.maskLayer = newImage(size, QImage::Format_ARGB32);
        inputs.donorLayer = newImage(size, QImage::Format_ARGB32);
        QVERIFY(!inputs.maskLayer.isNull() && !inputs.donorLayer.isNull());
        // The loops run top..bottom and left..right inclusive, which matches the QRect edges.
        for (int y = hole.top(); y <= hole.bottom(); ++y)
            for (int x = hole.left(); x <= hole.right(); ++x)
                inputs.maskLayer.setPixel(x, y, MaskValue);
        // The donor layer is computed from the mask and the hole, as the run would expect.
        computeDefaultDonor(constPixelsOf(inputs.maskLayer), toPixelRect(hole),
                            pixelsOf(inputs.donorLayer));
        inputs.maskRect = hole;
        inputs.levelCount = levelCountFor(toPixelRect(hole));
        // The buffer addresses are taken before the layers are moved into the run.
        const uchar* maskMemory = inputs.maskLayer.constBits();
        const uchar* donorMemory = inputs.donorLayer.constBits();

        const BatchRun run(std::move(inputs));
        // A photo of the layers' size, created right after the run is built.
        const QImage photo = newImage(size, QImage::Format_RGB32, NewPixels::Overwritten);
        QVERIFY(photo.constBits() != donorMemory);
        // The photo is expected to get the mask layer's block of memory, and not the donor
        // layer's.
        QCOMPARE(photo.constBits(), maskMemory);
    }

    void reportsAFailedWriteAndGoesOn()
    {
        QTemporaryDir dir;
        const QSize size(64, 48);
        QStringList paths = {dir.filePath("a.png"), dir.filePath("b.png")};
        QVERIFY(photoLike(size, 1).save(paths[0]));
        QVERIFY(photoLike(size, 2).save(paths[1]));
        RunInputs inputs = runInputsFor(size, QRect(10, 10, 8, 8), paths);
        inputs.destinationMode = IntoFolder;
        // The missing folder is never created, so both writes fail.
        inputs.destinationFolder = dir.filePath("missing");
        BatchRun run(inputs);
        QStringList messages;
        run.messages = [&](const QString& text) { messages << text; };
        run.run();
        // Each failure sends "Cannot write file <path>. <reason>". The second image is still tried
        // after the first fails.
        QCOMPARE(messages, (QStringList{
            "Cannot write file " + dir.filePath("missing") + "/a.png. No such file or directory",
            "Cannot write file " + dir.filePath("missing") + "/b.png. No such file or directory"}));
        for (const ImageResult& result : run.results()) {
            QCOMPARE(result.outcome, ImageOutcome::NotWritten);
            QCOMPARE(result.reason, QStringLiteral("No such file or directory"));
        }
        // The run does not create the destination folder.
        QVERIFY(!QFile::exists(dir.filePath("missing")));
    }

    // Memory that runs out during a fill ends that image, reported as not
    // written with the reason; the run, and the program, go on.
    void runningOutOfMemoryEndsTheImageOnly()
    {
        QTemporaryDir dir;
        const QSize size(480, 360);
        QStringList paths;
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            paths << dir.filePath(QString::fromLatin1(name));
            // paths.size() after appending gives the seeds 1, 2 and 3.
            QVERIFY(photoLike(size, quint32(paths.size())).save(paths.last()));
        }
        BatchRun run(runInputsFor(size, QRect(160, 120, 160, 120), paths));
        // The first fill starts OpenCV's worker threads, which it could not
        // start without memory, and then would wait for for ever.
        QCOMPARE(run.processImage(0, {}).outcome, ImageOutcome::Written);
        // The second photo is read before the limit is set, so reading it needs no new memory.
        SourceImage second = readSourceImage(paths[1]);
        QVERIFY(!second.image.isNull());

        // Little more address space than is held already: the fill's
        // working memory cannot be had.
        rlimit old{};
        QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
        const rlim_t inUse = addressSpaceInUse();
        QVERIFY(inUse > 0);
        rlimit tight = old;
        // The limit is what the process already holds plus 1 << 16, which is 65,536 bytes.
        tight.rlim_cur = inUse + (rlim_t(1) << 16);
        // An existing soft limit that is already tighter than this one is left alone, and the test
        // is skipped.
        if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < tight.rlim_cur)
            QSKIP("the address space is limited already");
        QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
        // Uses the overload that takes an image already read.
        const ImageResult starved = run.processImage(1, std::move(second), {});
        // The limit is restored before any check, so a failing check cannot leave the process
        // starved.
        QCOMPARE(setrlimit(RLIMIT_AS, &old), 0);

        QCOMPARE(starved.outcome, ImageOutcome::NotWritten);
        QVERIFY2(!starved.reason.isEmpty(), "no reason given");
        QVERIFY(!QFile::exists(run.outputPath(1)));
        // The third image is written normally, so the run recovers after the failure.
        QCOMPARE(run.processImage(2, {}).outcome, ImageOutcome::Written);
        QVERIFY(QFile::exists(run.outputPath(2)));
    }

    // Files taken away while the run is under way: the image in hand is
    // still written over its (now missing) source, a vanished one is
    // unreadable, and the run goes on.
    void filesVanishingDuringTheRun()
    {
        QTemporaryDir dir;
        const QSize size(120, 90);
        QStringList paths;
        for (const char* name : {"a.png", "b.png", "c.png"}) {
            paths << dir.filePath(name);
            QVERIFY(photoLike(size, 3).save(paths.last()));
        }
        // Large enough a hole for the fill to report progress.
        RunInputs inputs = runInputsFor(size, QRect(30, 20, 50, 40), paths);
        inputs.destinationMode = OverwriteOriginal;
        BatchRun run(inputs);
        QList<ImageOutcome> outcomes;
        // The progress callback deletes both the current source and the next one while the first
        // fill is running.
        outcomes << run.processImage(0, [&](int) {
            QFile::remove(paths[0]);
            QFile::remove(paths[1]);
        }).outcome;
        // b.png has gone and comes back Unreadable. c.png is written as usual.
        outcomes << run.processImage(1, {}).outcome << run.processImage(2, {}).outcome;
        QCOMPARE(outcomes, (QList<ImageOutcome>{ImageOutcome::Written, ImageOutcome::Unreadable,
                                               ImageOutcome::Written}));
        // Hidden files are listed too, so a leftover temporary file would show up.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{"a.png", "c.png"}));
        // a.png was rewritten in place at full size, even though its source had been deleted.
        QCOMPARE(QImage(paths[0]).size(), size);
    }

    void anEmptyMaskOrListWritesNothing()
    {
        QTemporaryDir dir;
        const QSize size(32, 32);
        const QString path = dir.filePath("a.png");
        QVERIFY(photoLike(size, 1).save(path));
        // An empty QRect gives an empty mask.
        RunInputs inputs = runInputsFor(size, QRect(), {path});
        BatchRun run(inputs);
        run.run();
        QVERIFY(!QFile::exists(dir.filePath("a-inpainted.png")));
        // A run with no sources at all.
        BatchRun none(runInputsFor(size, QRect(4, 4, 4, 4), {}));
        none.run();
        // Only a.png remains, so neither run wrote anything.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    }

    // Layers without a single donor pixel give nothing to fill from: no
    // image may be written as if it had been filled.
    void layersWithoutDonorsWriteNothing_data()
    {
        QTest::addColumn<QRect>("hole");
        // The row value picks how the donor layer is set up.
        QTest::addColumn<int>("donors"); // 0: derived from the mask, 1: all zero, 2: none
        // A mask over the whole 40x30 photo leaves no area to copy from.
        const QRect whole(0, 0, 40, 30);
        QTest::newRow("mask over the whole photo") << whole << 0;
        QTest::newRow("donor layer cleared") << QRect(10, 10, 8, 6) << 1;
        QTest::newRow("no donor layer") << QRect(10, 10, 8, 6) << 2;
    }

    void layersWithoutDonorsWriteNothing()
    {
        QFETCH(QRect, hole);
        QFETCH(int, donors);
        QTemporaryDir dir;
        const QSize size(40, 30);
        QStringList paths;
        for (const char* name : {"a.png", "b.png"}) {
            paths << dir.filePath(QString::fromLatin1(name));
            QVERIFY(photoLike(size, 5).save(paths.last()));
        }
        RunInputs inputs = runInputsFor(size, hole, paths);
        if (donors == 1)
            inputs.donorLayer.fill(0);
        else if (donors == 2)
            inputs.donorLayer = QImage();
        BatchRun run(inputs);
        run.run();
        for (int i = 0; i < paths.size(); ++i) {
            const ImageResult& result = run.results().at(static_cast<std::size_t>(i));
            QCOMPARE(int(result.outcome), int(ImageOutcome::NotWritten));
            // Each image is refused with the same reason.
            QCOMPARE(result.reason, QStringLiteral("The mask leaves nothing to copy from."));
        }
        // Only the sources remain in the folder.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), paths.size());
    }
};

// Runs the tests under a non-GUI application object. The moc include provides the Q_OBJECT code
// for the class defined in this file.
QTEST_GUILESS_MAIN(TstBatchRun)
#include "tst_batchrun.moc"
