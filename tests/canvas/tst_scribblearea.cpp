// The edit canvas: input without an image, setting images and masks, the
// rectangles and their signal, clearing, wheel zoom, and the donor region
// that follows every mask edit through undo and redo.
#include "canvastest.h"

#include "canvas/defaultdonorcommand.h"
#include "canvas/lassotool.h"
#include "canvas/magicwandtool.h"
#include "canvas/markertool.h"

#include <QPainter>
#include <QSignalSpy>
#include <QWheelEvent>

using namespace canvastest;

namespace {

// Size of the larger image loaded by the lasso and donor tests. Every grown rectangle computed
// from their areas lies well inside 1000 x 800, so nothing in those cases is cut at an edge.
const QSize Photo(1000, 800);

// The donor band of the given areas: each area's rectangle grown by a third
// of its larger side and clipped, less every area.
QImage donorBand(const QSize& size, const QVector<QRect>& areas)
{
    // Pixels that no grown rectangle reaches stay 0, which is what the canvas's donor layer holds
    // outside its band.
    QImage donor = emptyLayer(size);
    for (const QRect& area : areas) {
        // The margin is a third of the larger side, with integer division: a 30 x 30 area grows by
        // 10, a 15 x 15 area by 5, and a 9 x 3 strip by max(3, 1) = 3.
        const int g = std::max(area.width() / 3, area.height() / 3);
        fillRect(donor, area.adjusted(-g, -g, g, g), Green);
    }
    // The areas are cleared only after every band is painted. A band around one area may cover a
    // neighbouring area, and this second loop still removes it, so the order of the two loops
    // matters.
    for (const QRect& area : areas)
        fillRect(donor, area, 0);
    return donor;
}

// The mask the canvas should hold for these areas: each rectangle filled with Red on a clear
// layer. Overlapping areas just repaint the same pixels.
QImage maskOf(const QSize& size, const QVector<QRect>& areas)
{
    QImage mask = emptyLayer(size);
    for (const QRect& area : areas)
        fillRect(mask, area, Red);
    return mask;
}

// Sends one wheel turn of @p delta at @p pos; returns whether it was consumed.
bool turnWheel(QWidget* widget, const QPoint& pos, int delta)
{
    // The event carries only a vertical angle delta, with no pixel delta, buttons, modifiers or
    // scroll phase. In Qt's angle units, 120 is one notch of an ordinary wheel.
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent delivers the event at once, so the accepted flag can be read as soon as it
    // returns.
    QApplication::sendEvent(widget, &event);
    return event.isAccepted();
}

// A lasso around the pixels of @p area, corners included.
void lassoRect(ShownCanvas& t, const QRect& area)
{
    // The four corners are given in image coordinates and mapped to widget positions by t.at, then
    // dragged as one press, move and release path. Callers expect every pixel of the area, its
    // edges included, to become mask.
    drag(t.canvas, t.at(QVector<QPoint>{area.topLeft(), area.topRight(), area.bottomRight(),
                                        area.bottomLeft()}));
}

} // namespace

// Each slot builds its own canvas, so the tests share no state. Each _data slot feeds rows through
// QFETCH to the slot of the same name.
class TstScribbleArea : public QObject {
    Q_OBJECT

private slots:
    // A canvas that was never given an image. Clicks, drags with either button, a wheel turn and
    // setMask must leave the tool, the zoom, the three signals, the mask and the undo stack
    // untouched.
    void withoutImageInputChangesNothing()
    {
        QWidget window;
        window.resize(200, 150);
        // As a child of window, the canvas is shown with it and deleted by it.
        auto* canvas = new ScribbleArea(&window);
        canvas->resize(200, 150);
        // The recording tool counts the mouse and key events that reach it, so the checks below
        // can tell input that was dropped from input that was forwarded.
        RecordingTool tool(canvas);
        canvas->setTool(&tool);
        window.show();
        QSignalSpy zoomed(canvas, &ImageViewer::zoomFactorChanged);
        QSignalSpy visible(canvas, &ScribbleArea::ensureVisible);
        QSignalSpy changed(canvas, &ScribbleArea::maskChanged);

        QTest::mouseClick(canvas, Qt::LeftButton, Qt::NoModifier, QPoint(50, 50));
        drag(canvas, {QPoint(20, 20), QPoint(80, 60), QPoint(120, 90)});
        drag(canvas, {QPoint(20, 20), QPoint(80, 60)}, Qt::MiddleButton);
        // The wheel event is still accepted, although the zoom factor stays 1 below.
        QVERIFY(turnWheel(canvas, QPoint(100, 70), 120));
        // setMask on a canvas without an image is dropped: the mask layer stays null.
        canvas->setMask(layerWithRect(QSize(200, 150), QRect(10, 10, 20, 20), Red));

        QCOMPARE(tool.mouseEvents(), 0);
        QCOMPARE(canvas->zoomFactor(), 1.0f);
        QCOMPARE(zoomed.count(), 0);
        QCOMPARE(visible.count(), 0);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(canvas->maskLayer(), nullptr);
        QCOMPARE(canvas->maskRect(), QRect());
        QCOMPARE(canvas->undoStack()->count(), 0);

        // Keys still reach the tool.
        QTest::keyClick(canvas, Qt::Key_A);
        QCOMPARE(tool.keys, 1);
        // tool is destroyed before window and its child canvas, because locals are destroyed in
        // reverse order. Unsetting the tool first leaves the canvas with no pointer to it.
        canvas->setTool(nullptr);
    }

    // Loading a new image replaces the mask and the donor with clear layers of the new size,
    // empties both rectangles and the undo stack, and emits no maskChanged, even though a mask was
    // set before.
    void setImageResetsLayersWithoutSignal()
    {
        ShownCanvas t(QSize(120, 100));
        t.canvas->setMask(layerWithRect(QSize(120, 100), QRect(10, 10, 30, 30), Red));
        QVERIFY(t.canvas->maskRect().isValid());
        QVERIFY(t.canvas->donorRect().isValid());
        QSignalSpy changed(t.canvas, &ScribbleArea::maskChanged);

        // 50 x 40 differs from 120 x 100, so the layer comparisons below also show that both
        // layers were rebuilt at the new size.
        t.canvas->setImage(plainImage(QSize(50, 40)));
        QCOMPARE(changed.count(), 0);
        QCOMPARE(t.canvas->maskRect(), QRect());
        QCOMPARE(t.canvas->donorRect(), QRect());
        QCOMPARE(t.stack()->count(), 0);
        // The mask layer is ARGB32, the format in which these tests compare pixel values.
        QCOMPARE(t.mask().format(), QImage::Format_ARGB32);
        COMPARE_LAYERS(t.mask(), emptyLayer(QSize(50, 40)));
        COMPARE_LAYERS(t.donor(), emptyLayer(QSize(50, 40)));
    }

    // setImage(nullptr) drops both layers and the undo history but leaves maskRect as it was; this
    // test fixes that behaviour in place.
    void nullImageDropsLayersAndKeepsRectangles()
    {
        ShownCanvas t(QSize(120, 100));
        t.canvas->setMask(layerWithRect(QSize(120, 100), QRect(10, 10, 30, 30), Red));
        const QRect maskRect = t.canvas->maskRect();
        t.canvas->setImage(nullptr);
        QCOMPARE(t.canvas->maskLayer(), nullptr);
        QCOMPARE(t.canvas->donorLayer(), nullptr);
        QCOMPARE(t.stack()->count(), 0);
        QCOMPARE(t.canvas->maskRect(), maskRect);
    }

    // Every row must be rejected by setMask. The mask colour has to match Red exactly, alpha
    // included, so alpha 254 or one extra unit of blue is not enough. The layer must also be
    // exactly the image's size.
    void setMaskIgnoresMasksWithoutMaskColour_data()
    {
        QTest::addColumn<QImage>("mask");
        const QSize size(120, 100);
        QTest::newRow("null") << QImage();
        QTest::newRow("all clear") << emptyLayer(size);
        QTest::newRow("almost opaque red")
            << layerWithRect(size, QRect(50, 50, 10, 10), qRgba(255, 0, 0, 254));
        QTest::newRow("red with a bit of blue")
            << layerWithRect(size, QRect(50, 50, 10, 10), qRgb(255, 0, 1));
        QTest::newRow("green") << layerWithRect(size, QRect(50, 50, 10, 10), Green);
        QTest::newRow("other size") << layerWithRect(QSize(121, 100), QRect(50, 50, 10, 10), Red);
    }

    // A rejected mask leaves the earlier mask, the donor, both rectangles and the single undo step
    // of the first setMask as they were, and emits nothing.
    void setMaskIgnoresMasksWithoutMaskColour()
    {
        QFETCH(QImage, mask);
        ShownCanvas t(QSize(120, 100));
        const QImage existing = layerWithRect(QSize(120, 100), QRect(10, 10, 20, 20), Red);
        t.canvas->setMask(existing);
        const QRect maskRect = t.canvas->maskRect();
        const QRect donorRect = t.canvas->donorRect();
        const QImage donor = t.donor();
        QSignalSpy changed(t.canvas, &ScribbleArea::maskChanged);

        t.canvas->setMask(mask);
        COMPARE_LAYERS(t.mask(), existing);
        COMPARE_LAYERS(t.donor(), donor);
        QCOMPARE(t.canvas->maskRect(), maskRect);
        QCOMPARE(t.canvas->donorRect(), donorRect);
        // Still one command, from the first setMask, so the rejected call pushed nothing.
        QCOMPARE(t.stack()->count(), 1);
        QCOMPARE(changed.count(), 0);
    }

    void setMaskOverAMaskUndoesToTheWholeOldMask()
    {
        ShownCanvas t(QSize(120, 100));
        // 20 x 15, so its band grows by max(20 / 3, 15 / 3) = 6.
        const QRect first(QPoint(5, 5), QPoint(24, 19));
        const QRect second(QPoint(70, 60), QPoint(89, 79));
        const QImage firstMask = maskOf(QSize(120, 100), {first});
        const QImage secondMask = maskOf(QSize(120, 100), {second});
        t.canvas->setMask(firstMask);
        QCOMPARE(t.canvas->maskRect(), first);
        const QImage firstDonor = t.donor();

        t.canvas->setMask(secondMask);
        COMPARE_LAYERS(t.mask(), secondMask);
        // maskRect is the union (5, 5) to (89, 79), not the bounds of the new mask. It covers
        // every pixel the replacement changed, the cleared first area included.
        QCOMPARE(t.canvas->maskRect(), first | second);
        // The donor comes from the new mask alone. The 20 x 20 area grows by 6, giving a band from
        // (64, 54) to (95, 85) less the area.
        COMPARE_LAYERS(t.donor(), donorBand(QSize(120, 100), {second}));

        t.stack()->undo();
        COMPARE_LAYERS(t.mask(), firstMask);
        QCOMPARE(t.canvas->maskRect(), first);
        COMPARE_LAYERS(t.donor(), firstDonor);
        t.stack()->redo();
        COMPARE_LAYERS(t.mask(), secondMask);
    }

    // maskChanged carries whether the mask now holds any pixels: true after the first dot appears,
    // false once an eraser removes the last one.
    void maskChangedFollowsTheFirstAndLastPixel()
    {
        ShownCanvas t(QSize(120, 100));
        MarkerTool marker(t.canvas);
        // A 3-pixel dot is small enough for the 9-pixel eraser below to cover completely.
        marker.setMarkerSize(3);
        t.canvas->setTool(&marker);
        QSignalSpy changed(t.canvas, &ScribbleArea::maskChanged);

        t.click(QPoint(40, 30));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.last().first().toBool(), true);

        t.canvas->setSelectionMode(ScribbleArea::Deselect);
        // The size-9 eraser at the same point covers the whole size-3 dot, so the mask becomes
        // empty.
        marker.setMarkerSize(9);
        t.click(QPoint(40, 30));
        QCOMPARE(changed.count(), 2);
        QCOMPARE(changed.last().first().toBool(), false);
        // Emptying the mask also empties maskRect, the donor layer and donorRect.
        QCOMPARE(t.canvas->maskRect(), QRect());
        COMPARE_LAYERS(t.mask(), emptyLayer(QSize(120, 100)));
        COMPARE_LAYERS(t.donor(), emptyLayer(QSize(120, 100)));
        QCOMPARE(t.canvas->donorRect(), QRect());
    }

    // Each row sets some pixels to some values and gives the bounds that normalizeLayer should
    // return. Only pixels exactly Red or Green inside the area count; any other value there is
    // wiped.
    void normalizeLayerWipesStrayValues_data()
    {
        QTest::addColumn<QVector<QPoint>>("points");
        QTest::addColumn<QVector<QRgb>>("values");
        QTest::addColumn<QRect>("bounds");
        // The area is (2, 1) to (7, 5) of a 10 x 8 layer.
        const QRgb stray = qRgba(255, 0, 0, 128);
        // The stray value at (3, 2) is wiped and ignored, so the bounds come from the two Red
        // pixels alone: x 4 to 7, y 3 to 5.
        QTest::newRow("right column and bottom row")
            << QVector<QPoint>{{7, 3}, {4, 5}, {3, 2}} << QVector<QRgb>{Red, Red, stray}
            << QRect(QPoint(4, 3), QPoint(7, 5));
        // A single pixel on the area's last column and row gives a 1 x 1 rectangle, which shows
        // that the right and bottom edges are inside.
        QTest::newRow("bottom right corner only")
            << QVector<QPoint>{{7, 5}} << QVector<QRgb>{Red} << QRect(7, 5, 1, 1);
        // The value at (5, 3) is neither Red nor Green, so it is wiped. Green at the top-left
        // corner and Red at the bottom-right still span the whole area.
        QTest::newRow("green counts")
            << QVector<QPoint>{{2, 1}, {7, 5}, {5, 3}} << QVector<QRgb>{Green, Red, 0xFF00FF01u}
            << QRect(QPoint(2, 1), QPoint(7, 5));
        // When no pixel is kept, the returned rectangle is a null QRect.
        QTest::newRow("only stray values")
            << QVector<QPoint>{{2, 1}, {7, 5}} << QVector<QRgb>{stray, 0xFFFFFFFFu} << QRect();
        // (8, 5) lies right of column 7 and (7, 6) below row 5, so both are left alone and not
        // counted. Only (6, 4) gives the bounds.
        QTest::newRow("outside the area")
            << QVector<QPoint>{{8, 5}, {7, 6}, {6, 4}} << QVector<QRgb>{Red, Red, Red}
            << QRect(6, 4, 1, 1);
    }

    // The expected layer is built by wiping, inside the area only, every value that is neither Red
    // nor Green. normalizeLayer must return the bounds of the kept pixels and edit the layer in
    // place to match.
    void normalizeLayerWipesStrayValues()
    {
        QFETCH(QVector<QPoint>, points);
        QFETCH(QVector<QRgb>, values);
        QFETCH(QRect, bounds);
        const QRect area(QPoint(2, 1), QPoint(7, 5));
        QImage layer = emptyLayer(QSize(10, 8));
        layer.setPixel(9, 7, 0x12345678u); // outside: never looked at
        for (int i = 0; i < points.size(); ++i)
            layer.setPixel(points.at(i), values.at(i));
        // QImage copies share their data until one is written, so setPixel on expected detaches it
        // and layer keeps its values.
        QImage expected = layer;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (expected.pixel(x, y) != Red && expected.pixel(x, y) != Green)
                    expected.setPixel(x, y, 0);

        // normalizeLayer works on the layer it is given, so a bare canvas with no image is enough
        // here.
        ScribbleArea canvas;
        QCOMPARE(canvas.normalizeLayer(&layer, area), bounds);
        COMPARE_LAYERS(layer, expected);
    }

    // After two lasso edits, clearMask adds one more command. Its undo brings back both areas, the
    // donor and both rectangles at once, and each direction emits maskChanged with the new state.
    void clearMaskIsOneUndoableStep()
    {
        ShownCanvas t(plainImage(Photo), 1.0f, QSize(400, 300));
        LassoTool lasso(t.canvas);
        t.canvas->setTool(&lasso);
        lassoRect(t, QRect(100, 100, 30, 30));
        lassoRect(t, QRect(250, 150, 12, 20));
        const QImage mask = t.mask();
        const QImage donor = t.donor();
        const QRect maskRect = t.canvas->maskRect();
        const QRect donorRect = t.canvas->donorRect();
        QSignalSpy changed(t.canvas, &ScribbleArea::maskChanged);

        t.canvas->clearMask();
        // Two lasso commands plus the clear.
        QCOMPARE(t.stack()->count(), 3);
        QCOMPARE(changed.last().first().toBool(), false);
        QCOMPARE(t.canvas->maskRect(), QRect());
        QCOMPARE(t.canvas->donorRect(), QRect());
        COMPARE_LAYERS(t.mask(), emptyLayer(Photo));
        COMPARE_LAYERS(t.donor(), emptyLayer(Photo));

        t.stack()->undo();
        COMPARE_LAYERS(t.mask(), mask);
        COMPARE_LAYERS(t.donor(), donor);
        QCOMPARE(t.canvas->maskRect(), maskRect);
        QCOMPARE(t.canvas->donorRect(), donorRect);
        QCOMPARE(changed.last().first().toBool(), true);

        changed.clear();
        t.stack()->redo();
        // redo must emit maskChanged itself. Without the clear above, the spy's last entry could
        // still be left over from the undo.
        QVERIFY(!changed.isEmpty());
        QCOMPARE(changed.last().first().toBool(), false);
        QCOMPARE(t.canvas->maskRect(), QRect());
        COMPARE_LAYERS(t.mask(), emptyLayer(Photo));
        COMPARE_LAYERS(t.donor(), emptyLayer(Photo));
    }

    void wheelZoomsAboutThePointer_data()
    {
        QTest::addColumn<float>("from");
        QTest::addColumn<int>("delta");
        QTest::addColumn<float>("to");
        // The step is added, not multiplied: 0.12 per 120 of delta. At 2, half a notch gives 2 +
        // 0.06 = 2.06 rather than 2 * 1.06 = 2.12.
        QTest::newRow("one notch in") << 1.0f << 120 << 1.12f;
        QTest::newRow("one notch out") << 1.0f << -120 << 0.88f;
        QTest::newRow("half a notch in at 2") << 2.0f << 60 << 2.06f;
        // 0.1 - 0.12 would go below zero, so the factor is clamped to the lower limit 0.03125.
        QTest::newRow("out past the minimum") << 0.1f << -120 << 0.03125f;
        // 31.95 + 0.24 = 32.19 is clamped to the upper limit 32.
        QTest::newRow("in past the maximum") << 31.95f << 240 << 32.0f;
    }

    // The image point under the pointer is taken before the zoom. ensureVisible must then carry
    // where that point now lies in the widget, together with the pointer's global position, so
    // that whoever receives it can scroll the point back under the pointer.
    void wheelZoomsAboutThePointer()
    {
        QFETCH(float, from);
        QFETCH(int, delta);
        QFETCH(float, to);
        ShownCanvas t(QSize(400, 300), 1.0f, QSize(300, 200));
        t.canvas->setZoomFactor(from);
        const QPoint pointer(100, 80);
        // Mapped at the old zoom; after the wheel, imageToWidget gives the same image point's new
        // place.
        const QPoint under = t.canvas->widgetToImage(pointer);
        QSignalSpy visible(t.canvas, &ScribbleArea::ensureVisible);

        QVERIFY(turnWheel(t.canvas, pointer, delta));
        QCOMPARE(t.canvas->zoomFactor(), to);
        QCOMPARE(visible.count(), 1);
        QCOMPARE(visible.first().at(0).toPoint(), t.canvas->imageToWidget(under));
        QCOMPARE(visible.first().at(1).toPoint(), t.canvas->mapToGlobal(pointer));
    }

    void wheelNotchKeepsThePointUnderThePointer()
    {
        ShownCanvas t(QSize(400, 300), 1.0f, QSize(300, 200));
        MarkerTool marker(t.canvas);
        t.canvas->setTool(&marker);
        // The marker's default size 30 at zoom 1 gives a 30-pixel cursor.
        QCOMPARE(t.canvas->cursor().pixmap().width(), 30);
        QSignalSpy zoomed(t.canvas, &ImageViewer::zoomFactorChanged);
        QSignalSpy visible(t.canvas, &ScribbleArea::ensureVisible);

        QVERIFY(turnWheel(t.canvas, QPoint(100, 80), 120));
        QCOMPARE(zoomed.count(), 1);
        // The signal carries the new factor, 1 + 0.12 for one notch.
        QCOMPARE(zoomed.first().first().toFloat(), 1.12f);
        // Image point (100, 80) now shows at (112, 89.6): the receiver
        // scrolls that point under the pointer.
        QCOMPARE(visible.first().at(0).toPoint(), QPoint(112, 89));
        // The minimum size follows the zoomed image: 400 x 300 * 1.12 = 448 x 336.
        QCOMPARE(t.canvas->minimumSize(), QSize(448, 336));
        // The marker's cursor follows the zoom: 30 * 1.12 + 0.5.
        QCOMPARE(t.canvas->cursor().pixmap().width(), 34);
    }

    // --- The donor region through real edits ---

    void donorBandSurroundsTheMask()
    {
        // Square is 30 x 30 and grows by 10, giving a donor rectangle from (90, 90) to (139, 139).
        ShownCanvas t(plainImage(Photo), 1.0f, QSize(400, 300));
        LassoTool lasso(t.canvas);
        t.canvas->setTool(&lasso);
        const QRect square(100, 100, 30, 30);
        lassoRect(t, square);
        COMPARE_LAYERS(t.mask(), maskOf(Photo, {square}));
        QCOMPARE(t.canvas->donorRect(), QRect(QPoint(90, 90), QPoint(139, 139)));
        COMPARE_LAYERS(t.donor(), donorBand(Photo, {square}));

        // A second area far away: two bands, one rectangle around both.
        const QRect small(300, 200, 15, 15);
        lassoRect(t, small);
        // Small is 15 x 15 and grows by 5, to (295, 195) and (319, 219). donorRect is the one
        // rectangle around both bands.
        QCOMPARE(t.canvas->donorRect(), QRect(QPoint(90, 90), QPoint(319, 219)));
        COMPARE_LAYERS(t.donor(), donorBand(Photo, {square, small}));

        // A 9 x 3 area grows by 3 on every side.
        const QRect strip(50, 250, 9, 3);
        lassoRect(t, strip);
        COMPARE_LAYERS(t.donor(), donorBand(Photo, {square, small, strip}));
        // The strip's band runs from (47, 247) to (61, 255), which widens the union to the left
        // and downward.
        QCOMPARE(t.canvas->donorRect(), QRect(QPoint(47, 90), QPoint(319, 255)));

        // Undo brings the previous region back as the one rectangle around
        // both bands, less the mask.
        t.stack()->undo();
        // After undo, the gap between the two bands is donor as well: the whole earlier donorRect
        // is filled, and only the two areas are cleared.
        QImage spanning = emptyLayer(Photo);
        fillRect(spanning, QRect(QPoint(90, 90), QPoint(319, 219)), Green);
        fillRect(spanning, square, 0);
        fillRect(spanning, small, 0);
        COMPARE_LAYERS(t.donor(), spanning);
        QCOMPARE(t.canvas->donorRect(), QRect(QPoint(90, 90), QPoint(319, 219)));

        // Redo derives the bands from the mask again.
        t.stack()->redo();
        // Redo gives back the three separate bands, not the filled rectangle that undo showed.
        COMPARE_LAYERS(t.donor(), donorBand(Photo, {square, small, strip}));
    }

    void donorBandIsClippedAtTheCorner()
    {
        // The wand takes a 6 x 6 block in the corner, widened to 8 x 8.
        QImage* image = plainImage(QSize(120, 100), qRgb(200, 200, 200));
        fillRect(*image, QRect(0, 0, 6, 6), qRgb(0, 0, 255));
        ShownCanvas t(image);
        MagicWandTool wand(t.canvas);
        // With tolerance 0 the wand takes only the pixels of exactly the seed's colour, so only
        // the blue block.
        wand.setTolerance(0);
        t.canvas->setTool(&wand);
        t.click(QPoint(2, 2));
        COMPARE_LAYERS(t.mask(), maskOf(QSize(120, 100), {QRect(0, 0, 8, 8)}));
        // The 8 x 8 area grows by 8 / 3 = 2, to (-2, -2) through (9, 9). Cut at the image's edge,
        // that leaves (0, 0) to (9, 9).
        QCOMPARE(t.canvas->donorRect(), QRect(0, 0, 10, 10));
        COMPARE_LAYERS(t.donor(), donorBand(QSize(120, 100), {QRect(0, 0, 8, 8)}));
    }

    // The hole of a ring is not mask, so it is donor even though it lies inside the masked
    // outline. The 30 x 30 outer square grows by 10, to (20, 20) through (69, 69).
    void ringHoleIsDonor()
    {
        ShownCanvas t(QSize(120, 100));
        QImage ring = maskOf(QSize(120, 100), {QRect(30, 30, 30, 30)});
        fillRect(ring, QRect(40, 40, 10, 10), 0);
        t.canvas->setMask(ring);
        QImage expected = donorBand(QSize(120, 100), {QRect(30, 30, 30, 30)});
        // donorBand clears the whole outer square, so the hole has to be painted back as donor
        // here.
        fillRect(expected, QRect(40, 40, 10, 10), Green);
        COMPARE_LAYERS(t.donor(), expected);
        QCOMPARE(t.canvas->donorRect(), QRect(QPoint(20, 20), QPoint(69, 69)));
    }

    // A 40 x 40 deselect lasso over the 30 x 30 area removes every mask pixel. The donor must then
    // be empty too, not left as a band around nothing.
    void erasingTheWholeMaskEmptiesTheDonor()
    {
        ShownCanvas t(plainImage(Photo), 1.0f, QSize(400, 300));
        LassoTool lasso(t.canvas);
        t.canvas->setTool(&lasso);
        lassoRect(t, QRect(100, 100, 30, 30));
        QVERIFY(t.canvas->donorRect().isValid());

        t.canvas->setSelectionMode(ScribbleArea::Deselect);
        lassoRect(t, QRect(95, 95, 40, 40));
        QCOMPARE(t.canvas->maskRect(), QRect());
        QCOMPARE(t.canvas->donorRect(), QRect());
        COMPARE_LAYERS(t.mask(), emptyLayer(Photo));
        COMPARE_LAYERS(t.donor(), emptyLayer(Photo));
    }

    // Four ways to make a single mask edit. Edit is stored as an int in the table and cast back in
    // the switch.
    void redoKeepsOneDonorChild_data()
    {
        QTest::addColumn<int>("edit");
        QTest::newRow("lasso") << int(LassoEdit);
        QTest::newRow("marker stroke") << int(MarkerEdit);
        QTest::newRow("mask set from an image") << int(SetMaskEdit);
        QTest::newRow("magic wand") << int(MagicWandEdit);
    }

    // The edit's donor child is made once: undo and redo again and again
    // neither pile up children nor change what a redo gives.
    void redoKeepsOneDonorChild()
    {
        QFETCH(int, edit);
        const QRect square(100, 100, 30, 30);
        QImage* photo = plainImage(Photo);
        // Flat grey with a dark square, so that the wand, clicked at the square's centre, takes
        // the square apart from its surroundings.
        photo->fill(qRgb(128, 128, 128));
        QPainter(photo).fillRect(square, QColor(20, 20, 20)); // what the wand picks
        ShownCanvas t(photo, 1.0f, QSize(400, 300));
        LassoTool lasso(t.canvas);
        MarkerTool marker(t.canvas);
        MagicWandTool wand(t.canvas);
        switch (edit) {
        case LassoEdit:
            t.canvas->setTool(&lasso);
            lassoRect(t, square);
            break;
        case MarkerEdit:
            marker.setMarkerSize(10);
            t.canvas->setTool(&marker);
            // A size-10 marker stroke, with its ends given in image coordinates.
            drag(t.canvas, t.at(QVector<QPoint>{QPoint(100, 100), QPoint(150, 120)}));
            break;
        case SetMaskEdit:
            t.canvas->setMask(maskOf(Photo, {square}));
            break;
        case MagicWandEdit:
            t.canvas->setTool(&wand);
            QTest::mouseClick(t.canvas, Qt::LeftButton, Qt::NoModifier, t.at(square.center()));
            break;
        }
        // Each edit, whatever made it, is one top-level command.
        QCOMPARE(t.stack()->count(), 1);
        const QUndoCommand* command = t.stack()->command(0);
        // The command has one child, which the end of the test shows to be a DefaultDonorCommand.
        QCOMPARE(command->childCount(), 1);
        const QImage mask = t.mask();
        const QImage donor = t.donor();
        const QRect donorRect = t.canvas->donorRect();
        QVERIFY(t.canvas->maskRect().isValid());

        // Twenty rounds would show a child added on each redo, or any drift in the restored donor
        // or rectangle.
        for (int round = 1; round <= 20; ++round) {
            t.stack()->undo();
            COMPARE_LAYERS(t.mask(), emptyLayer(Photo));
            COMPARE_LAYERS(t.donor(), emptyLayer(Photo));
            QCOMPARE(t.canvas->donorRect(), QRect());
            t.stack()->redo();
            COMPARE_LAYERS(t.mask(), mask);
            COMPARE_LAYERS(t.donor(), donor);
            QCOMPARE(t.canvas->donorRect(), donorRect);
        }
        QCOMPARE(command->childCount(), 1);
        QVERIFY(dynamic_cast<const DefaultDonorCommand*>(command->child(0)));
    }

private:
    enum Edit { LassoEdit, MarkerEdit, SetMaskEdit, MagicWandEdit };
};

// QTEST_MAIN supplies main, creates the application and runs every private slot. The moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TstScribbleArea)
#include "tst_scribblearea.moc"
