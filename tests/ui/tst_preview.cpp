// The preview: the shown photo filled as a run would fill it, on a worker
// thread, dropped by every change of the mask, recomputed in live mode, kept
// for the last few photos, and ended cleanly with its window.
#define QTEST_QPA_MOUSE_HANDLING

#include "app/batchrun.h"
#include "app/imagefile.h"
#include "app/settingskeys.h"
#include "canvas/markertool.h"
#include "canvas/scribblearea.h"
#include "engine/qt/qtpixels.h"
#include "engine/samplingarea.h"
#include "tests/app/runinputsfixture.h"
#include "ui/previewcache.h"
#include "ui/previewcontroller.h"
#include "ui/previewjob.h"
#include "ui/mainwindow.h"
#include "ui/previewsources.h"

#include <QAction>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QSettings>
#include <QToolBar>
#include <QStandardPaths>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUndoStack>
#include <QtTest>

#include <atomic>
#include <memory>

using tessaly::photoLike;

namespace {

// @p photo in another pixel format, as a file of that format would hold it.
QImage inFormat(const QImage& photo, const QString& format)
{
    if (format == QLatin1String("palette"))
        return photo.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
    if (format == QLatin1String("translucent palette")) {
        QImage image = photo.convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        QVector<QRgb> table = image.colorTable();
        for (int i = 0; i < table.size(); i += 3)
            table[i] = qRgba(qRed(table[i]), qGreen(table[i]), qBlue(table[i]), 128);
        image.setColorTable(table);
        return image;
    }
    if (format == QLatin1String("grey"))
        return photo.convertToFormat(QImage::Format_Grayscale8);
    if (format == QLatin1String("alpha")) {
        QImage image = photo.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y,
                               (image.pixel(x, y) & 0xFFFFFF) | (quint32(128 + (x % 128)) << 24));
        return image;
    }
    if (format == QLatin1String("16 bit")) {
        QImage image = photo.convertToFormat(QImage::Format_RGBA64);
        // Low bits that a detour through 8 bits would lose.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                QRgba64 p = image.pixelColor(x, y).rgba64();
                p.setRed(static_cast<quint16>(p.red() ^ ((x * 7 + y) & 0xFF)));
                p.setAlpha(65535);
                image.setPixelColor(x, y, QColor::fromRgba64(p));
            }
        return image;
    }
    return photo;
}

// A mask layer of @p size: the rectangle @p hole, or the ellipse in it.
QImage maskOf(const QSize& size, const QRect& hole, bool ellipse)
{
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0);
    if (!ellipse) {
        for (int y = hole.top(); y <= hole.bottom(); ++y)
            for (int x = hole.left(); x <= hole.right(); ++x)
                mask.setPixel(x, y, tessaly::MaskValue);
        return mask;
    }
    QPainter painter(&mask);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(tessaly::MaskValue));
    painter.drawEllipse(hole);
    return mask;
}

// A shown canvas with a photo read from its file as the window reads it, a
// mask set on it, and a preview controller for it.
struct Previewed {
    QWidget window;
    ScribbleArea* canvas = new ScribbleArea(&window);
    PreviewController* preview = new PreviewController(canvas, &window);
    QString path;

    Previewed()
    {
        window.resize(400, 300);
        canvas->resize(400, 300);
        preview->setPhotoPath([this] { return path; });
        window.show();
    }

    // Shows the photo at @p file, as the window does when it is selected.
    bool show(const QString& file)
    {
        tessaly::ExifMetadata metadata;
        QImage image = tessaly::loadImage(file, metadata);
        if (image.isNull())
            return false;
        if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
            image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                                  : QImage::Format_RGB32);
        canvas->setImage(new QImage(std::move(image)));
        path = file;
        return true;
    }

    // Asks for a preview and waits until it shows.
    bool previewShown()
    {
        QSignalSpy shown(preview, &PreviewController::shownChanged);
        preview->request();
        return shown.wait(10000) && preview->isShown();
    }
};

// A photo file of @p size in @p dir, named @p name.
QString photoFile(const QTemporaryDir& dir, const QString& name, const QSize& size, quint32 seed,
                  const QString& format = QStringLiteral("rgb"))
{
    const QString path = dir.filePath(name);
    return inFormat(photoLike(size, seed), format).save(path) ? path : QString();
}

// What a real run writes for @p path with the canvas's layers, as a PNG.
QImage writtenByARun(const QString& path, const ScribbleArea& canvas, const QString& folder,
                     bool blendEdges)
{
    tessaly::RunInputs inputs;
    inputs.paths = QStringList{path};
    inputs.destinationMode = tessaly::IntoFolder;
    inputs.destinationFolder = folder;
    inputs.maskRect = canvas.maskRect();
    inputs.maskLayer = *canvas.maskLayer();
    // The band, steered by the painted sampling area, as the window's run takes it.
    inputs.donorLayer = canvas.donorForRun(&inputs.donorRect);
    inputs.levelCount = tessaly::levelCountFor(tessaly::toPixelRect(inputs.maskRect));
    inputs.blendEdges = blendEdges;
    tessaly::BatchRun run(std::move(inputs));
    run.run();
    if (run.results().at(0).outcome != tessaly::ImageOutcome::Written)
        return {};
    tessaly::ExifMetadata metadata;
    return tessaly::loadImage(run.outputPath(0), metadata);
}

// Where two images of one size differ, compared at 16 bits a channel.
QString differences(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("sizes differ");
    const QImage a = actual.convertToFormat(QImage::Format_RGBA64);
    const QImage e = expected.convertToFormat(QImage::Format_RGBA64);
    int count = 0;
    QString first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixelColor(x, y).rgba64() != e.pixelColor(x, y).rgba64() && count++ == 0)
                first = QStringLiteral("(%1, %2)").arg(x).arg(y);
    return count == 0 ? QString()
                      : QStringLiteral("%1 pixels differ, first at %2").arg(count).arg(first);
}

} // namespace

class TstPreview : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // The window's settings go to the test location, under this suite's
        // own name.
        QStandardPaths::setTestModeEnabled(true);
        QCoreApplication::setOrganizationName(AppIdentity::Organisation);
        QCoreApplication::setApplicationName(QStringLiteral("tst_preview"));
        QSettings().clear();
    }

    // The preview is what a run writes for the photo: the same fill, the
    // same pixel format back, at full depth.
    void equalsWhatTheRunWrites_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("hole");
        QTest::addColumn<bool>("ellipse");
        QTest::addColumn<bool>("again"); // a second preview, in the memory of the first
        QTest::addColumn<bool>("blend"); // the run's setting that blends the fill's edges
        QTest::newRow("rgb")
            << "rgb" << QSize(160, 120) << QRect(60, 40, 30, 20) << false << false << false;
        QTest::newRow("rgb, ellipse, several levels")
            << "rgb" << QSize(240, 180) << QRect(50, 40, 120, 90) << true << false << false;
        QTest::newRow("at the corner")
            << "rgb" << QSize(160, 120) << QRect(0, 0, 25, 18) << false << false << false;
        QTest::newRow("alpha")
            << "alpha" << QSize(160, 120) << QRect(70, 30, 24, 24) << true << false << false;
        QTest::newRow("palette")
            << "palette" << QSize(160, 120) << QRect(60, 40, 30, 20) << false << false << false;
        QTest::newRow("translucent palette")
            << "translucent palette" << QSize(160, 120) << QRect(20, 70, 30, 20) << true << false
            << false;
        QTest::newRow("grey")
            << "grey" << QSize(160, 120) << QRect(100, 80, 40, 30) << false << false << false;
        QTest::newRow("16 bit")
            << "16 bit" << QSize(160, 120) << QRect(60, 40, 30, 20) << false << false << false;
        QTest::newRow("rgb, again")
            << "rgb" << QSize(160, 120) << QRect(60, 40, 30, 20) << false << true << false;
        QTest::newRow("alpha, again")
            << "alpha" << QSize(160, 120) << QRect(70, 30, 24, 24) << true << true << false;
        QTest::newRow("rgb, edges blended")
            << "rgb" << QSize(160, 120) << QRect(60, 40, 30, 20) << true << false << true;
        QTest::newRow("16 bit, edges blended")
            << "16 bit" << QSize(160, 120) << QRect(60, 40, 30, 20) << false << false << true;
        QTest::newRow("16 bit, ellipse")
            << "16 bit" << QSize(200, 150) << QRect(90, 20, 80, 60) << true << false << false;
        // A painted sampling area away from the hole: the preview copies
        // from there as the run does, and covers it.
        QTest::newRow("rgb, sampled away from the hole")
            << "rgb" << QSize(160, 120) << QRect(100, 70, 30, 20) << false << false << false;
    }

    void equalsWhatTheRunWrites()
    {
        QFETCH(QString, format);
        QFETCH(QSize, size);
        QFETCH(QRect, hole);
        QFETCH(bool, ellipse);
        QFETCH(bool, again);
        QFETCH(bool, blend);
        QTemporaryDir dir;
        const QString path = photoFile(dir, QStringLiteral("photo.png"), size, 5, format);
        QVERIFY(!path.isEmpty());
        Previewed p;
        p.preview->setRunSettings(
            [blend](tessaly::RunInputs& inputs) { inputs.blendEdges = blend; });
        QVERIFY(p.show(path));
        if (again) {
            p.canvas->setMask(maskOf(size, hole.translated(-15, 10), !ellipse));
            QVERIFY(p.previewShown());
            p.canvas->clearMask();
        }
        if (QByteArray(QTest::currentDataTag()).contains("sampled")) {
            QImage sampling(size, QImage::Format_ARGB32);
            sampling.fill(0);
            for (int y = 5; y < 30; ++y)
                for (int x = 5; x < 50; ++x)
                    sampling.setPixel(x, y, tessaly::CopyFromValue);
            p.canvas->setSamplingLayer(sampling);
        }
        p.canvas->setMask(maskOf(size, hole, ellipse));
        QVERIFY(p.previewShown());

        const PreviewResult& shown = p.preview->shownResult();
        // The preview covers where the fill reads and writes, no more.
        QRect donorRect;
        p.canvas->donorForRun(&donorRect);
        QCOMPARE(shown.window, (p.canvas->maskRect() | donorRect) & QRect(QPoint(), size));
        QCOMPARE(p.canvas->resultRect(), shown.window);

        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("out")));
        const QImage written =
            writtenByARun(path, *p.canvas, dir.filePath(QStringLiteral("out")), blend);
        QVERIFY(!written.isNull());
        const QImage writtenWindow = written.copy(shown.window);
        const QString diff = differences(shown.pixels, writtenWindow);
        QVERIFY2(diff.isEmpty(), qPrintable(diff));
        // What the canvas shows is that, in its own format.
        const QImage displayed = writtenWindow.convertToFormat(p.canvas->image()->format());
        QVERIFY2(differences(p.canvas->resultLayer(), displayed).isEmpty(),
                 qPrintable(differences(p.canvas->resultLayer(), displayed)));
        // And the fill did change the masked pixels.
        tessaly::ExifMetadata metadata;
        const QImage source = tessaly::loadImage(path, metadata);
        QVERIFY(!differences(shown.pixels, source.copy(shown.window)).isEmpty());
        // Outside the window the run changed nothing: the preview misses nothing.
        QImage outside = written.convertToFormat(QImage::Format_RGBA64);
        const QImage wide = source.convertToFormat(QImage::Format_RGBA64);
        {
            QPainter painter(&outside);
            painter.setCompositionMode(QPainter::CompositionMode_Source);
            painter.drawImage(shown.window.topLeft(), wide.copy(shown.window));
        }
        QVERIFY2(differences(outside, wide).isEmpty(), qPrintable(differences(outside, wide)));
        // Nothing was written beside the photo.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("photo.png")});
    }

    // Every change of the mask, and another photo, drop the preview at once.
    void editingDropsThePreview_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("stroke begun") << "stroke";
        QTest::newRow("undo") << "undo";
        QTest::newRow("mask loaded") << "load";
        QTest::newRow("mask cleared") << "clear";
        QTest::newRow("another photo") << "photo";
        QTest::newRow("no photo") << "none";
    }

    void editingDropsThePreview()
    {
        QFETCH(QString, edit);
        QTemporaryDir dir;
        const QSize size(160, 120);
        const QString path = photoFile(dir, QStringLiteral("a.png"), size, 1);
        Previewed p;
        MarkerTool marker(p.canvas);
        marker.setMarkerSize(6);
        p.canvas->setTool(&marker);
        QVERIFY(p.show(path));
        p.canvas->setZoomFactor(1.0f);
        p.canvas->setMask(maskOf(size, QRect(60, 40, 30, 20), false));
        QVERIFY(p.previewShown());
        QSignalSpy shown(p.preview, &PreviewController::shownChanged);

        if (edit == QLatin1String("stroke")) {
            QTest::mousePress(p.canvas, Qt::LeftButton, Qt::NoModifier,
                              p.canvas->imageToWidget(QPoint(20, 20)));
            QVERIFY(!p.canvas->hasResultLayer()); // while the button is still down
            QTest::mouseRelease(p.canvas, Qt::LeftButton, Qt::NoModifier,
                                p.canvas->imageToWidget(QPoint(20, 20)));
        } else if (edit == QLatin1String("undo")) {
            p.canvas->undoStack()->undo();
        } else if (edit == QLatin1String("load")) {
            p.canvas->setMask(maskOf(size, QRect(10, 10, 8, 8), false));
        } else if (edit == QLatin1String("clear")) {
            p.canvas->clearMask();
        } else if (edit == QLatin1String("photo")) {
            QVERIFY(p.show(photoFile(dir, QStringLiteral("b.png"), size, 2)));
        } else {
            p.canvas->setImage(nullptr);
        }
        QVERIFY(!p.canvas->hasResultLayer());
        QVERIFY(!p.preview->isShown());
        QVERIFY(p.preview->shownResult().pixels.isNull());
        QCOMPARE(shown.count(), 1);
        QCOMPARE(shown.first().first().toBool(), false);
        p.canvas->setTool(nullptr);
    }

    // Without live mode an edit only drops the preview; with it, the preview
    // comes back after a pause, once for a burst of edits, with the new mask.
    void liveModeRecomputesAfterAPause_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("live") << true;
        QTest::newRow("not live") << false;
    }

    void liveModeRecomputesAfterAPause()
    {
        QFETCH(bool, live);
        QTemporaryDir dir;
        const QSize size(160, 120);
        const QString path = photoFile(dir, QStringLiteral("a.png"), size, 3);
        Previewed p;
        QVERIFY(p.show(path));
        p.canvas->setMask(maskOf(size, QRect(60, 40, 30, 20), false));
        QVERIFY(p.previewShown());
        p.preview->setLive(live);
        QVERIFY(p.preview->isShown()); // turning live on keeps what shows

        QSignalSpy started(p.preview, &PreviewController::busyChanged);
        QSignalSpy shown(p.preview, &PreviewController::shownChanged);
        for (int i = 0; i < 3; ++i)
            p.canvas->setMask(maskOf(size, QRect(20 + 10 * i, 30, 12, 12), false));
        // Dropped at once; nothing computed yet, painting stays fluid.
        QVERIFY(!p.preview->isShown());
        QVERIFY(!p.preview->isBusy());
        QCOMPARE(shown.count(), 1);

        if (!live) {
            QVERIFY(!shown.wait(PreviewController::LiveDelayMs * 3));
            QVERIFY(!p.preview->isShown());
            return;
        }
        QVERIFY(shown.wait(10000));
        QVERIFY(p.preview->isShown());
        QCOMPARE(started.count(), 2); // one computation: busy, then idle
        QCOMPARE(p.preview->shownResult().window,
                 (p.canvas->maskRect() | p.canvas->donorRect()) & QRect(QPoint(), size));
        QVERIFY(p.canvas->maskRect().contains(QRect(40, 30, 12, 12)));
    }

    // Live mode turned on with a mask and no preview computes one at once.
    void liveModeOnPreviewsAtOnce()
    {
        QTemporaryDir dir;
        const QSize size(160, 120);
        Previewed p;
        QVERIFY(p.show(photoFile(dir, QStringLiteral("a.png"), size, 3)));
        p.canvas->setMask(maskOf(size, QRect(60, 40, 30, 20), false));
        QSignalSpy shown(p.preview, &PreviewController::shownChanged);
        QSignalSpy live(p.preview, &PreviewController::liveChanged);
        p.preview->setLive(true);
        QCOMPARE(live.count(), 1);
        QVERIFY(p.preview->isBusy());
        QVERIFY(shown.wait(10000));
    }

    // A second request cancels the first: it ends without a result, and only
    // the second shows.
    void aSecondRequestCancelsTheFirst()
    {
        QTemporaryDir dir;
        const QSize size(400, 300);
        Previewed p;
        QVERIFY(p.show(photoFile(dir, QStringLiteral("a.png"), size, 4)));
        p.canvas->setMask(maskOf(size, QRect(100, 80, 200, 140), true));
        QSignalSpy ended(p.preview, &PreviewController::computationEnded);
        QSignalSpy shown(p.preview, &PreviewController::shownChanged);
        p.preview->request();
        p.preview->request();
        QVERIFY(p.preview->isBusy());
        QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 20000);
        QCOMPARE(ended.at(0).first().toBool(), false);
        QCOMPARE(ended.at(1).first().toBool(), true);
        QCOMPARE(shown.count(), 1);
        QVERIFY(!p.preview->isBusy());
        QCOMPARE(p.preview->runningThreads(), 0);
    }

    // Cancelled in the middle of its fill, a job stops there: the fill
    // reports no level after the one it was cancelled in, and no result.
    void cancelStopsAFillPartWay()
    {
        QTemporaryDir dir;
        const QSize size(400, 300);
        const QRect hole(100, 80, 200, 140);
        const QString path = photoFile(dir, QStringLiteral("a.png"), size, 6);
        PreviewRequest request;
        request.path = path;
        request.inputs.maskLayer = maskOf(size, hole, false);
        request.inputs.donorLayer = QImage(size, QImage::Format_ARGB32);
        request.inputs.donorLayer.fill(tessaly::DonorValue);
        for (int y = hole.top(); y <= hole.bottom(); ++y)
            for (int x = hole.left(); x <= hole.right(); ++x)
                request.inputs.donorLayer.setPixel(x, y, 0);
        request.inputs.maskRect = hole;
        request.inputs.levelCount = tessaly::levelCountFor(tessaly::toPixelRect(hole));
        QVERIFY(request.inputs.levelCount >= 3);
        request.window = QRect(QPoint(), size);

        PreviewJob job(request, std::make_shared<PreviewSources>(),
                       std::make_shared<PreviewCache>(2));
        std::atomic<int> lastProgress{-1};
        job.progress = [&](int value) {
            lastProgress = value;
            if (value >= 100) // within the second level
                job.cancel();
        };
        job.run();
        QVERIFY(job.result().cancelled);
        QVERIFY(job.result().pixels.isNull());
        QVERIFY(job.result().failure.isEmpty());
        QVERIFY(lastProgress < 200);
    }

    // Stepping to another photo with a preview shown previews that one; the
    // last few are kept, so stepping back shows them without filling again.
    void steppingPreviewsEachPhotoAndKeepsTheLastFew()
    {
        QTemporaryDir dir;
        const QSize size(160, 120);
        const QString a = photoFile(dir, QStringLiteral("a.png"), size, 7);
        const QString b = photoFile(dir, QStringLiteral("b.png"), size, 8);
        const QImage mask = maskOf(size, QRect(60, 40, 30, 20), false);
        Previewed p;
        QVERIFY(p.show(a));
        p.canvas->setMask(mask);
        QVERIFY(p.previewShown());
        const QImage previewOfA = p.preview->shownResult().pixels;

        // The window's step: the next photo, then the mask carried over.
        QSignalSpy shown(p.preview, &PreviewController::shownChanged);
        QVERIFY(p.show(b));
        p.canvas->setMask(mask);
        QVERIFY(shown.wait(10000));
        QVERIFY(shown.last().first().toBool());
        QCOMPARE(p.preview->shownResult().path, b);
        QVERIFY(!differences(p.preview->shownResult().pixels, previewOfA).isEmpty());

        // a.png's bytes are spoilt, keeping its size and time: a preview read
        // anew would fail, a kept one shows as it was.
        const QDateTime modified = QFileInfo(a).lastModified();
        {
            QFile file(a);
            QVERIFY(file.open(QIODevice::ReadWrite));
            const QByteArray garbage(static_cast<int>(file.size()), 'x');
            file.write(garbage);
            file.close();
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.setFileTime(modified, QFileDevice::FileModificationTime));
        }
        QSignalSpy failed(p.preview, &PreviewController::failed);
        p.canvas->setImage(new QImage(photoLike(size, 7)));
        p.path = a;
        p.canvas->setMask(mask);
        QTRY_VERIFY(p.preview->isShown());
        QCOMPARE(p.preview->shownResult().path, a);
        QVERIFY(differences(p.preview->shownResult().pixels, previewOfA).isEmpty());
        QCOMPARE(failed.count(), 0);

        // Without a preview shown, stepping previews nothing.
        p.preview->drop();
        QVERIFY(p.show(b));
        p.canvas->setMask(mask);
        QCoreApplication::processEvents();
        QVERIFY(!p.preview->isBusy());
        QVERIFY(!p.preview->isShown());
    }

    // No preview, and the photo named with the run's reason.
    void saysWhyThereIsNoPreview_data()
    {
        QTest::addColumn<QString>("problem");
        QTest::newRow("other size") << "size";
        QTest::newRow("unreadable") << "unreadable";
        QTest::newRow("missing") << "missing";
    }

    void saysWhyThereIsNoPreview()
    {
        QFETCH(QString, problem);
        QTemporaryDir dir;
        const QSize size(160, 120);
        Previewed p;
        QVERIFY(p.show(photoFile(dir, QStringLiteral("shown.png"), size, 9)));
        p.canvas->setMask(maskOf(size, QRect(60, 40, 30, 20), false));
        p.path = dir.filePath(QStringLiteral("other.png"));
        if (problem == QLatin1String("size")) {
            QVERIFY(photoLike(QSize(120, 160), 9).save(p.path));
        } else if (problem == QLatin1String("unreadable")) {
            QFile file(p.path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("not an image");
        }
        QSignalSpy failed(p.preview, &PreviewController::failed);
        p.preview->request();
        QVERIFY(failed.wait(10000));
        const QString message = failed.first().first().toString();
        QVERIFY2(message.contains(QLatin1String("other.png")), qPrintable(message));
        if (problem == QLatin1String("size"))
            QVERIFY2(message.contains(QStringLiteral("120 × 160")), qPrintable(message));
        QVERIFY(!p.preview->isShown());
        QVERIFY(!p.preview->isBusy());
    }

    // A window closed while its preview is computed ends the computation
    // and waits for its thread: nothing is left running or shown after.
    void closingDuringAPreviewEndsCleanly()
    {
        QTemporaryDir dir;
        const QSize size(600, 450);
        auto* p = new Previewed;
        QVERIFY(p->show(photoFile(dir, QStringLiteral("a.png"), size, 10)));
        p->canvas->setMask(maskOf(size, QRect(100, 80, 400, 290), true));
        QSignalSpy ended(p->preview, &PreviewController::computationEnded);
        p->preview->request();
        QVERIFY(p->preview->isBusy());
        delete p;
        // The fill stops within a target pixel; no queued result arrives.
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 0);
    }

    // In the window: P previews the photo selected in the list, the busy
    // indicator shows meanwhile, and the preview shows on the canvas.
    void windowPreviewsTheSelectedPhoto()
    {
        QTemporaryDir dir;
        const QSize size(160, 120);
        const QString path = photoFile(dir, QStringLiteral("a.png"), size, 11);
        QPointer<MainWindow> window = new MainWindow;
        window->resize(1600, 900); // every tool bar shows all its buttons
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        window->addPaths({path});
        auto* canvas = window->findChild<ScribbleArea*>();
        auto* previewAct = window->findChild<QAction*>(QStringLiteral("previewAct"));
        auto* busy = window->findChild<QProgressBar*>(QStringLiteral("previewBusy"));
        QVERIFY(canvas && previewAct && busy);
        // The indicator's place on its tool bar, which shows and hides it.
        auto* bar = qobject_cast<QToolBar*>(busy->parentWidget());
        QVERIFY(bar);
        QAction* busyPlace = nullptr;
        for (QAction* action : bar->actions())
            if (bar->widgetForAction(action) == busy)
                busyPlace = action;
        QVERIFY(busyPlace);
        QVERIFY(!previewAct->isEnabled()); // no mask yet
        QVERIFY(!busyPlace->isVisible());
        canvas->setMask(maskOf(size, QRect(60, 40, 30, 20), false));
        QVERIFY(previewAct->isEnabled());

        QTest::keyClick(window, Qt::Key_P);
        QVERIFY(window->findChild<PreviewController*>()->isBusy());
        QVERIFY(busyPlace->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(canvas->hasResultLayer(), 10000);
        QVERIFY(!busyPlace->isVisible());
        QCOMPARE(canvas->resultRect(),
                 (canvas->maskRect() | canvas->donorRect()) & QRect(QPoint(), size));
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
    }

    // Live preview is a setting: the next window starts with it as it was.
    void livePreviewIsRemembered_data()
    {
        QTest::addColumn<bool>("live");
        QTest::newRow("on") << true;
        QTest::newRow("off") << false;
    }

    void livePreviewIsRemembered()
    {
        QFETCH(bool, live);
        const QString key = SettingsKeys::Group + QLatin1Char('/') + SettingsKeys::LivePreview;
        QSettings().setValue(key, !live);
        QPointer<MainWindow> window = new MainWindow;
        auto* liveAct = window->findChild<QAction*>(QStringLiteral("livePreviewAct"));
        QVERIFY(liveAct && liveAct->isCheckable());
        QCOMPARE(liveAct->isChecked(), !live);
        liveAct->setChecked(live);
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        QCOMPARE(QSettings().value(key).toBool(), live);

        window = new MainWindow;
        QCOMPARE(window->findChild<QAction*>(QStringLiteral("livePreviewAct"))->isChecked(), live);
        delete window;
    }

    // The window closed while its preview is computed: the computation ends
    // with it, nothing is left running.
    void closingTheWindowDuringAPreview()
    {
        QTemporaryDir dir;
        const QSize size(600, 450);
        const QString path = photoFile(dir, QStringLiteral("a.png"), size, 12);
        QPointer<MainWindow> window = new MainWindow;
        window->show();
        window->addPaths({path});
        auto* canvas = window->findChild<ScribbleArea*>();
        canvas->setMask(maskOf(size, QRect(100, 80, 400, 290), true));
        auto* preview = window->findChild<PreviewController*>();
        QVERIFY(preview);
        QSignalSpy ended(preview, &PreviewController::computationEnded);
        window->findChild<QAction*>(QStringLiteral("previewAct"))->trigger();
        QVERIFY(preview->isBusy());
        window->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(window.isNull());
        QCoreApplication::processEvents();
        QCOMPARE(ended.count(), 0); // its end is no one's to hear any more
    }
};

QTEST_MAIN(TstPreview)
#include "tst_preview.moc"
