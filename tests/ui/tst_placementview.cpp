// The window shows a photo of another size than the one the mask was painted
// on with the mask laid on it by the placement of the output settings: the
// canvas's mask, the status bar, the size warning and the preview.
#include "windowfixture.h"

#include "app/batchrun.h"
#include "ui/placementbox.h"
#include "ui/previewcontroller.h"
#include "engine/samplingarea.h"
#include "ui/shownphoto.h"

#include <QSignalSpy>

class TstPlacementView : public WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { initSuite(); }
    void init() { initWindow(); }
    void cleanup() { cleanupWindow(); }

    void otherSizeShowsPlacedMask_data();
    void otherSizeShowsPlacedMask();
    void previewFillsUnderPlacedMask();
    void runTakesPaintedMask();
    void samplingIsLaidWithTheMask();
    void locatedMaskIsShown_data();
    void locatedMaskIsShown();

private:
    /// The painted photo (160 x 120, a stroke near its bottom-right corner)
    /// and a second photo of @p otherSize, listed in that order; the painted
    /// mask is returned.
    QImage paintAndAddOther(const QSize& otherSize);
    static QImage shifted(const QImage& layer, const QSize& size, const QPoint& by);
};

QImage TstPlacementView::paintAndAddOther(const QSize& otherSize)
{
    window->addPaths({writeImage(path(QStringLiteral("a.png")), texturedImage(QSize(160, 120), 1)),
                      writeImage(path(QStringLiteral("b.png")), texturedImage(otherSize, 2))});
    stroke(QPoint(118, 96), QPoint(140, 100), 8);
    const QImage painted = *canvas()->maskLayer();
    return painted;
}

/// @p layer moved by @p by onto an empty layer of @p size.
QImage TstPlacementView::shifted(const QImage& layer, const QSize& size, const QPoint& by)
{
    QImage moved = emptyLayer(size);
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            if (layer.pixel(x, y) == Masked && moved.rect().contains(QPoint(x, y) + by))
                moved.setPixel(QPoint(x, y) + by, Masked);
    return moved;
}

void TstPlacementView::otherSizeShowsPlacedMask_data()
{
    QTest::addColumn<QString>("placement");
    QTest::addColumn<QSize>("otherSize");
    QTest::addColumn<bool>("laid");     // shown with the mask laid on it
    QTest::addColumn<QPoint>("offset"); // where the mask moves to when laid
    QTest::addColumn<QString>("status");

    QTest::newRow("corner bottom-right")
        << QStringLiteral("corner:bottom-right") << QSize(200, 150) << true << QPoint(40, 30)
        << QStringLiteral("The mask is laid on this photo by its placement: corner (bottom-right)");
    QTest::newRow("corner top-left")
        << QStringLiteral("corner:top-left") << QSize(200, 150) << true << QPoint(0, 0)
        << QStringLiteral("The mask is laid on this photo by its placement: corner (top-left)");
    QTest::newRow("centre")
        << QStringLiteral("corner:centre") << QSize(200, 150) << true << QPoint(20, 15)
        << QStringLiteral("The mask is laid on this photo by its placement: corner (centre)");
    // Today's rule: only photos of the mask's size.
    QTest::newRow("same") << QStringLiteral("same") << QSize(200, 150) << false << QPoint()
                          << QString();
    // The mask would lose pixels past the smaller photo's edge: passed over.
    QTest::newRow("corner, mask past the edge")
        << QStringLiteral("corner:top-left") << QSize(100, 80) << false << QPoint() << QString();
}

void TstPlacementView::otherSizeShowsPlacedMask()
{
    QFETCH(QString, placement);
    QFETCH(QSize, otherSize);
    QFETCH(bool, laid);
    QFETCH(QPoint, offset);
    QFETCH(QString, status);

    settingsDlg()->placementBox->setPlacementName(placement);
    const QImage painted = paintAndAddOther(otherSize);

    QString message;
    const auto warned = answerMessage(&message);
    list()->setCurrentRow(1);
    QCOMPARE(canvas()->image()->size(), otherSize);
    if (laid) {
        QVERIFY2(!warned->answered(), qPrintable(message));
        COMPARE_LAYERS(*canvas()->maskLayer(), shifted(painted, otherSize, offset));
        QCOMPARE(window->statusBar()->currentMessage(), status);
        // Nor is the other entry marked as one a run passes over for its
        // size (once its size is known).
        QTRY_VERIFY(list()->item(0)->toolTip().contains(QStringLiteral(" pixels")));
        QVERIFY2(!list()->item(0)->toolTip().contains(QStringLiteral("Another size")),
                 qPrintable(list()->item(0)->toolTip()));
    } else {
        QVERIFY(warned->answered());
        QVERIFY(message.startsWith(
            QStringLiteral("Tessaly can process images with the same size and orientation.")));
        QCOMPARE(maskedPixels(*canvas()->maskLayer()), 0);
    }

    // Back on the photo it was painted on, the mask is the one painted, not
    // a copy laid back from the other photo.
    list()->setCurrentRow(0);
    COMPARE_LAYERS(*canvas()->maskLayer(), painted);
}

void TstPlacementView::previewFillsUnderPlacedMask()
{
    settingsDlg()->placementBox->setPlacementName(QStringLiteral("corner:bottom-right"));
    const QSize size(200, 150);
    const QImage painted = paintAndAddOther(size);
    list()->setCurrentRow(1);
    const QImage placed = shifted(painted, size, QPoint(40, 30));
    COMPARE_LAYERS(*canvas()->maskLayer(), placed);

    auto* preview = window->findChild<PreviewController*>();
    QVERIFY(preview);
    QSignalSpy shown(preview, &PreviewController::shownChanged);
    QVERIFY(action(QStringLiteral("Preview"))->isEnabled());
    action(QStringLiteral("Preview"))->trigger();
    QTRY_VERIFY_WITH_TIMEOUT(preview->isShown(), 20000);

    const PreviewResult& result = preview->shownResult();
    QVERIFY2(result.failure.isEmpty(), qPrintable(result.failure));
    const QImage filled = result.pixels.convertToFormat(QImage::Format_RGB32);
    const QImage photo = texturedImage(size, 2).convertToFormat(QImage::Format_RGB32);
    int changed = 0;
    for (int y = 0; y < filled.height(); ++y)
        for (int x = 0; x < filled.width(); ++x) {
            const QPoint at = result.window.topLeft() + QPoint(x, y);
            if (filled.pixel(x, y) == photo.pixel(at))
                continue;
            QVERIFY2(placed.pixel(at) == Masked,
                     qPrintable(QStringLiteral("changed outside the mask at %1,%2")
                                    .arg(at.x())
                                    .arg(at.y())));
            ++changed;
        }
    QVERIFY(changed > maskedPixels(placed) / 2);
}

// A run started on a photo that shows the mask laid on it lays the mask as
// painted on every photo, not the laid copy (scaled twice, it would grow);
// once the laid mask is edited, that photo's mask is the one painted.
void TstPlacementView::runTakesPaintedMask()
{
    ScribbleArea area;
    ShownPhoto shown(&area);
    tessaly::MaskPlacement scale;
    QVERIFY(tessaly::MaskPlacement::parse(QStringLiteral("scale"), &scale));
    shown.setPlacement(scale, 0);
    const QString a = writeImage(path(QStringLiteral("a.png")), texturedImage(QSize(160, 120), 1));
    const QString b = writeImage(path(QStringLiteral("b.png")), texturedImage(QSize(320, 240), 2));
    tessaly::ReadStatus status;
    QCOMPARE(shown.show(a, &status), ShownPhoto::Shown);
    const QRect painted(100, 80, 20, 10);
    area.setMask(layerWithRect(QSize(160, 120), painted));
    shown.drop();
    QCOMPARE(shown.show(b, &status), ShownPhoto::Placed);
    QVERIFY(area.maskRect().contains(QRect(200, 160, 40, 20)));

    tessaly::RunInputs inputs;
    QVERIFY(shown.paintedMask(&inputs));
    COMPARE_LAYERS(inputs.maskLayer, layerWithRect(QSize(160, 120), painted));
    QCOMPARE(inputs.maskRect, painted);
    QCOMPARE(inputs.donorLayer.size(), QSize(160, 120));
    // The band around the painted mask, in the painted photo's frame.
    QVERIFY(inputs.donorRect.isValid());
    QVERIFY(QRect(QPoint(0, 0), QSize(160, 120)).contains(inputs.donorRect));
    QVERIFY(inputs.donorRect.contains(painted));

    // Painted over, the laid mask is this photo's own.
    area.setMask(layerWithRect(QSize(320, 240), QRect(10, 10, 30, 30)));
    tessaly::RunInputs edited;
    QVERIFY(!shown.paintedMask(&edited));
    QVERIFY(edited.maskLayer.isNull());
}

// The sampling area painted with the mask is laid with it, so the preview
// copies from where the run will; the run takes it as painted, and back on
// the painted photo it is the one painted.
void TstPlacementView::samplingIsLaidWithTheMask()
{
    ScribbleArea area;
    ShownPhoto shown(&area);
    tessaly::MaskPlacement scale;
    QVERIFY(tessaly::MaskPlacement::parse(QStringLiteral("scale"), &scale));
    shown.setPlacement(scale, 0);
    const QString a = writeImage(path(QStringLiteral("a.png")), texturedImage(QSize(160, 120), 1));
    const QString b = writeImage(path(QStringLiteral("b.png")), texturedImage(QSize(320, 240), 2));
    tessaly::ReadStatus status;
    QCOMPARE(shown.show(a, &status), ShownPhoto::Shown);
    const QRect painted(100, 80, 20, 10), copyFrom(10, 10, 30, 20);
    area.setMask(layerWithRect(QSize(160, 120), painted));
    QImage sampling = emptyLayer(QSize(160, 120));
    sampling.fill(0);
    for (int y = copyFrom.top(); y <= copyFrom.bottom(); ++y)
        for (int x = copyFrom.left(); x <= copyFrom.right(); ++x)
            sampling.setPixel(x, y, tessaly::CopyFromValue);
    area.setSamplingLayer(sampling);
    shown.drop();

    QCOMPARE(shown.show(b, &status), ShownPhoto::Placed);
    QCOMPARE(area.samplingRect(), QRect(20, 20, 60, 40));
    tessaly::RunInputs inputs;
    QVERIFY(shown.paintedMask(&inputs));
    QCOMPARE(inputs.samplingRect, copyFrom);
    QCOMPARE(inputs.samplingArea, sampling.copy(copyFrom));

    shown.drop();
    QCOMPARE(shown.show(a, &status), ShownPhoto::Shown);
    COMPARE_LAYERS(*area.samplingLayer(), sampling);
}

void TstPlacementView::locatedMaskIsShown_data()
{
    QTest::addColumn<int>("seed");      // of the object on the other photo
    QTest::addColumn<QPoint>("moved");  // where the mask shows, from where painted
    QTest::addColumn<QString>("status");
    QTest::newRow("found") << 0 << QPoint(6, -3)
                           << QStringLiteral("The mask is laid on this photo by its placement: "
                                             "same; the object was found moved by (6, -3), "
                                             "match 1.00");
    // Another object there: the mask shows where the placement lays it.
    QTest::newRow("not found") << 1 << QPoint(0, 0)
                               << QStringLiteral("The mask is laid on this photo by its "
                                                 "placement: same; the object was not found "
                                                 "within 10 px (best match ");
}

// Finding the object moves the shown mask to it, as a run moves it.
void TstPlacementView::locatedMaskIsShown()
{
    QFETCH(int, seed);
    QFETCH(QPoint, moved);
    QFETCH(QString, status);

    const QSize size(160, 120);
    const QRect object(60, 50, 24, 12);
    // A patterned object on a plain ground, drawn at @p at.
    const auto photoWith = [&](const QPoint& at, int pattern) {
        QImage image = plainImage(size, qRgb(120, 120, 120));
        for (int y = 0; y < object.height(); ++y)
            for (int x = 0; x < object.width(); ++x)
                image.setPixel(at + QPoint(x, y),
                               pattern == 0 ? qRgb((x * 37) % 256, (y * 53) % 256,
                                                   ((x + y) * 29) % 256)
                                            : qRgb((y * 91) % 256, (x * x * 7) % 256,
                                                   (x * y * 13) % 256));
        return image;
    };
    settingsDlg()->placementBox->setLocateRadius(10);
    window->addPaths(
        {writeImage(path(QStringLiteral("a.png")), photoWith(object.topLeft(), 0)),
         writeImage(path(QStringLiteral("b.png")), photoWith(object.topLeft() + QPoint(6, -3),
                                                             seed))});
    canvas()->setMask(layerWithRect(size, object));
    QCOMPARE(canvas()->maskRect(), object);

    list()->setCurrentRow(1);
    COMPARE_LAYERS(*canvas()->maskLayer(), layerWithRect(size, object.translated(moved)));
    QVERIFY2(window->statusBar()->currentMessage().startsWith(status),
             qPrintable(window->statusBar()->currentMessage()));
}

QTEST_MAIN(TstPlacementView)
#include "tst_placementview.moc"
