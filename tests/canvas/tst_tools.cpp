// The marker, the lasso, the polygonal lasso and the magic wand, driven with
// the mouse on a shown canvas, and the commands they record.
#include "canvastest.h"

#include "canvas/lassotool.h"
#include "canvas/magicwandtool.h"
#include "canvas/markercommand.h"
#include "canvas/markertool.h"
#include "canvas/polygonallassotool.h"

#include <QPainter>
#include <QSignalSpy>

using namespace canvastest;

namespace {

// What a round pen of the marker's kind leaves on @p layer along @p points:
// the segments between them, or a dot where they are all one point.
QImage strokeOn(QImage layer, const QVector<QPoint>& points, int size, bool erase)
{
    // layer is taken by value, so the caller's image is not changed.
    QPainter painter(&layer);
    // In Clear mode the pen makes what it covers transparent instead of painting Red, which
    // matches the eraser.
    if (erase)
        painter.setCompositionMode(QPainter::CompositionMode_Clear);
    // Round caps and joins give each segment rounded ends and smooth bends, the shape the marker's
    // recorded stroke is compared against.
    painter.setPen(QPen(QBrush(QColor::fromRgba(Red)), size, Qt::SolidLine, Qt::RoundCap,
                        Qt::RoundJoin));
    bool moved = false;
    for (int i = 1; i < points.size(); ++i) {
        // A point repeated after itself, such as the one the release adds, draws no zero-length
        // segment.
        if (points.at(i) != points.at(i - 1)) {
            painter.drawLine(points.at(i - 1), points.at(i));
            moved = true;
        }
    }
    // When all points are the same, only one point is drawn. With a round cap at this width, that
    // point is a disc.
    if (!moved)
        painter.drawPoint(points.first());
    return layer;
}

// Counts pixels exactly equal to value, scanning every row and column.
int countOf(const QImage& layer, QRgb value)
{
    int count = 0;
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            count += layer.pixel(x, y) == value ? 1 : 0;
    return count;
}

} // namespace

class TstTools : public QObject {
    Q_OBJECT

private slots:
    // --- Marker ---

    void markerPaintsUnderARoundPen_data()
    {
        // Mode 0 paints and mode 1 erases; the number is cast to ScribbleArea::SelectionMode
        // below.
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("size");
        QTest::addColumn<QVector<QPoint>>("path");
        QTest::newRow("select, straight") << 0 << 30 << QVector<QPoint>{{20, 40}, {90, 40}};
        QTest::newRow("select, bent") << 0 << 11
                                      << QVector<QPoint>{{20, 20}, {60, 30}, {70, 70}, {30, 80}};
        QTest::newRow("select, size 1") << 0 << 1 << QVector<QPoint>{{5, 5}, {50, 20}, {60, 90}};
        QTest::newRow("select, zigzag")
            << 0 << 30
            << QVector<QPoint>{{20, 20}, {27, 31}, {35, 24}, {44, 38}, {52, 29}, {61, 45}, {70, 33}};
        QTest::newRow("select, zigzag, size 10")
            << 0 << 10 << QVector<QPoint>{{20, 60}, {23, 52}, {31, 66}, {33, 50}, {45, 58}};
        // A single point, so the drag is only a press and release in place, painted as one dot.
        QTest::newRow("select, click") << 0 << 30 << QVector<QPoint>{{60, 50}};
        QTest::newRow("deselect, straight") << 1 << 20 << QVector<QPoint>{{10, 10}, {100, 70}};
        QTest::newRow("deselect, bent") << 1 << 9
                                        << QVector<QPoint>{{30, 20}, {90, 25}, {40, 80}};
        QTest::newRow("deselect, zigzag")
            << 1 << 31 << QVector<QPoint>{{30, 30}, {38, 41}, {45, 33}, {57, 49}, {66, 40}};
    }

    void markerPaintsUnderARoundPen()
    {
        QFETCH(int, mode);
        QFETCH(int, size);
        QFETCH(QVector<QPoint>, path);
        ShownCanvas t(QSize(120, 100));
        MarkerTool marker(t.canvas);
        marker.setMarkerSize(size);
        t.canvas->setTool(&marker);
        // Erasing needs something to erase, so the whole mask is filled first.
        if (mode == 1)
            t.setWholeMask();
        t.canvas->setSelectionMode(static_cast<ScribbleArea::SelectionMode>(mode));
        const QImage before = t.mask();

        drag(t.canvas, t.at(path));

        QVector<QPoint> stroke = path;
        stroke << path.last(); // the release adds its point too
        // The expected layer comes from strokeOn, drawn with the same pen over the same points.
        const QImage expected = strokeOn(before, stroke, size, mode == 1);
        COMPARE_LAYERS(t.mask(), expected);
        // When painting, maskRect equals the command's changed rectangle, which reaches beyond the
        // painted pixels. When erasing a full mask, it shrinks to the tight bounds of what is
        // left.
        QCOMPARE(t.canvas->maskRect(),
                 mode == 1 ? boundsOf(expected, Red) : t.lastCommand()->changedRect());

        // The recorded stroke paints the same pixels again after an undo.
        t.stack()->undo();
        COMPARE_LAYERS(t.mask(), before);
        t.stack()->redo();
        COMPARE_LAYERS(t.mask(), expected);
    }

    void clickPaintsARoundDot()
    {
        ShownCanvas t(QSize(120, 100));
        MarkerTool marker(t.canvas);
        t.canvas->setTool(&marker); // size 30
        t.click(QPoint(60, 50));
        const QImage mask = t.mask();
        // A disc of diameter 30 centred on (60, 50) spans x 45 to 74 and y 35 to 64.
        QCOMPARE(boundsOf(mask, Red), QRect(45, 35, 30, 30));
        const int area = countOf(mask, Red); // about pi * 15 * 15 = 707
        // The band around the area of a circle with radius 15 allows for how the edge pixels are
        // drawn.
        QVERIFY2(area > 670 && area < 740, qPrintable(QString::number(area)));
        // The corners of the bounding square lie outside the disc.
        for (const QPoint& corner : {QPoint(45, 35), QPoint(74, 35), QPoint(45, 64), QPoint(74, 64)})
            QCOMPARE(mask.pixel(corner), 0u);
        // Points on the disc's left edge and bottom edge, level with or below its centre, are
        // painted, so the disc fills its full bounds.
        QCOMPARE(mask.pixel(45, 50), Red);
        QCOMPARE(mask.pixel(60, 64), Red);
    }

    void markerRectangleIsClippedToTheImage_data()
    {
        QTest::addColumn<QVector<QPoint>>("path");
        QTest::addColumn<QRect>("changed");
        // Size 30: the stroke's rectangle grows by 17 on every side.
        QTest::newRow("left edge") << QVector<QPoint>{{3, 50}, {3, 60}}
                                   << QRect(QPoint(0, 33), QPoint(20, 77));
        // x runs from 40 - 17 = 23 to 60 + 17 = 77. y runs from 0 - 17, cut to 0, to 1 + 17 = 18.
        QTest::newRow("top edge") << QVector<QPoint>{{40, 0}, {60, 1}}
                                  << QRect(QPoint(23, 0), QPoint(77, 18));
        // x runs from 110 - 17 = 93 to 118 + 17 = 135, cut to 119. y runs from 80 to 114, cut to
        // 99.
        QTest::newRow("bottom right corner") << QVector<QPoint>{{118, 97}, {110, 97}}
                                             << QRect(QPoint(93, 80), QPoint(119, 99));
    }

    void markerRectangleIsClippedToTheImage()
    {
        QFETCH(QVector<QPoint>, path);
        QFETCH(QRect, changed);
        ShownCanvas t(QSize(120, 100));
        MarkerTool marker(t.canvas);
        t.canvas->setTool(&marker);
        drag(t.canvas, t.at(path));
        // On a first stroke, maskRect is the command's rectangle itself.
        QCOMPARE(t.lastCommand()->changedRect(), changed);
        QCOMPARE(t.canvas->maskRect(), changed);
        // The painted pixels lie inside the rectangle, which is larger than they are.
        QVERIFY(changed.contains(boundsOf(t.mask(), Red)));
        // Undo clears exactly that rectangle, right up to the edge.
        t.stack()->undo();
        COMPARE_LAYERS(t.mask(), emptyLayer(QSize(120, 100)));
    }

    void shiftKeepsTheStrokeOnOneAxis_data()
    {
        QTest::addColumn<QVector<QPoint>>("moves");
        QTest::addColumn<QVector<bool>>("shift");
        // The expected stroke is the point list the command records: the press point, every move
        // as constrained, and the release point again.
        QTest::addColumn<QVector<QPoint>>("stroke");
        // Every stroke starts with a press at (50, 50) and is released
        // where and as the last move was.
        QTest::newRow("mostly sideways stays on the row")
            << QVector<QPoint>{{60, 53}, {70, 80}} << QVector<bool>{true, true}
            << QVector<QPoint>{{50, 50}, {60, 50}, {70, 50}, {70, 50}};
        // (52, 60) is 2 across and 10 down, so x is held at 50. The row above shows that the axis
        // chosen on the first shifted move stays: (70, 80) is kept on row 50 even though that move
        // is mostly down.
        QTest::newRow("mostly down stays in the column")
            << QVector<QPoint>{{52, 60}, {90, 70}} << QVector<bool>{true, true}
            << QVector<QPoint>{{50, 50}, {50, 60}, {50, 70}, {50, 70}};
        // 5 across and 5 down is a tie, which goes to vertical; x stays 50 for the rest of the
        // stroke.
        QTest::newRow("a tie chooses vertical")
            << QVector<QPoint>{{55, 55}, {80, 56}} << QVector<bool>{true, true}
            << QVector<QPoint>{{50, 50}, {50, 55}, {50, 56}, {50, 56}};
        // The unshifted move is recorded as it is, (62, 55). The next shifted move starts over
        // from that point: 1 across and 15 down is vertical, so it becomes (62, 70).
        QTest::newRow("Shift again chooses anew")
            << QVector<QPoint>{{60, 52}, {62, 55}, {63, 70}} << QVector<bool>{true, false, true}
            << QVector<QPoint>{{50, 50}, {60, 50}, {62, 55}, {62, 70}, {62, 70}};
        // The first move is free. Shift then measures from (55, 60): 15 across and 2 down is
        // horizontal, so (70, 62) becomes (70, 60).
        QTest::newRow("Shift from a later point")
            << QVector<QPoint>{{55, 60}, {70, 62}} << QVector<bool>{false, true}
            << QVector<QPoint>{{50, 50}, {55, 60}, {70, 60}, {70, 60}};
        // Without Shift every point is recorded as given.
        QTest::newRow("without Shift")
            << QVector<QPoint>{{60, 53}, {70, 80}} << QVector<bool>{false, false}
            << QVector<QPoint>{{50, 50}, {60, 53}, {70, 80}, {70, 80}};
    }

    void shiftKeepsTheStrokeOnOneAxis()
    {
        QFETCH(QVector<QPoint>, moves);
        QFETCH(QVector<bool>, shift);
        QFETCH(QVector<QPoint>, stroke);
        ShownCanvas t(QSize(120, 100));
        MarkerTool marker(t.canvas);
        marker.setMarkerSize(5);
        t.canvas->setTool(&marker);

        QTest::mousePress(t.canvas, Qt::LeftButton, Qt::NoModifier, t.at(QPoint(50, 50)));
        // Declared outside the loop so that the release reuses the last move's modifiers.
        Qt::KeyboardModifiers modifiers;
        for (int i = 0; i < moves.size(); ++i) {
            modifiers = shift.at(i) ? Qt::ShiftModifier : Qt::NoModifier;
            QTest::mouseEvent(QTest::MouseMove, t.canvas, Qt::NoButton, modifiers, t.at(moves.at(i)));
        }
        QTest::mouseRelease(t.canvas, Qt::LeftButton, modifiers, t.at(moves.last()));

        // QVERIFY fails if the last command is not a MarkerCommand.
        const auto* command = dynamic_cast<const MarkerCommand*>(t.lastCommand());
        QVERIFY(command);
        // The command keeps the constrained points, so a redo paints the same straight line again.
        QCOMPARE(command->points, stroke);
        QCOMPARE(command->penSize, 5);
        COMPARE_LAYERS(t.mask(), strokeOn(emptyLayer(QSize(120, 100)), stroke, 5, false));
    }

    void firstStrokeKeepsNoPixelsAndUndoEmptiesTheMask()
    {
        ShownCanvas t(QSize(120, 100));
        MarkerTool marker(t.canvas);
        t.canvas->setTool(&marker);
        QSignalSpy changed(t.canvas, &ScribbleArea::maskChanged);

        drag(t.canvas, t.at(QVector<QPoint>{{30, 30}, {80, 60}}));
        // On an empty mask the stroke has no earlier pixels to keep.
        QVERIFY(!t.lastCommand()->keepsPixelsFromBefore());
        // The first red pixels turn maskChanged to true.
        QCOMPARE(changed.last().first().toBool(), true);

        t.stack()->undo();
        COMPARE_LAYERS(t.mask(), emptyLayer(QSize(120, 100)));
        QCOMPARE(t.canvas->maskRect(), QRect());
        QCOMPARE(changed.last().first().toBool(), false);
        QCOMPARE(t.canvas->donorRect(), QRect());
        // The donor layer still exists after undo and is fully clear, so it can be read directly.
        COMPARE_LAYERS(*t.canvas->donorLayer(), emptyLayer(QSize(120, 100)));
    }

    void secondStrokeKeepsPixelsOnlyOverMask_data()
    {
        QTest::addColumn<QVector<QPoint>>("second");
        QTest::addColumn<bool>("keeps");
        // The first stroke, size 10 along row 20 from x 20 to 60, holds rows
        // 15 to 24; its rectangle, grown by 7, reaches row 27.
        QTest::newRow("across the first") << QVector<QPoint>{{40, 5}, {40, 60}} << true;
        // The second stroke and its rectangle lie far from the first, so nothing of the old layer
        // needs keeping.
        QTest::newRow("far away") << QVector<QPoint>{{100, 80}, {110, 90}} << false;
        // Pen 10 at row 34 paints from row 29 down. Its rectangle, grown by 7, reaches up to row
        // 27, where the first rectangle has no red pixel.
        QTest::newRow("only the empty margin")
            << QVector<QPoint>{{30, 34}, {50, 40}} << false;
        // A short stroke on row 20, on top of the first stroke's red pixels.
        QTest::newRow("within the first, over its pixels")
            << QVector<QPoint>{{30, 20}, {31, 20}} << true;
    }

    void secondStrokeKeepsPixelsOnlyOverMask()
    {
        QFETCH(QVector<QPoint>, second);
        QFETCH(bool, keeps);
        ShownCanvas t(QSize(120, 100));
        MarkerTool marker(t.canvas);
        marker.setMarkerSize(10);
        t.canvas->setTool(&marker);

        drag(t.canvas, t.at(QVector<QPoint>{{20, 20}, {60, 20}}));
        const QImage afterFirst = t.mask();
        const QRect firstRect = t.canvas->maskRect();
        // Pen 10 grows the rectangle by 7: x 13 to 67, y 13 to 27.
        QCOMPARE(firstRect, QRect(QPoint(13, 13), QPoint(67, 27))); // not tight

        drag(t.canvas, t.at(second));
        QCOMPARE(t.lastCommand()->keepsPixelsFromBefore(), keeps);
        t.stack()->undo();
        // In every row, undo gives back both the layer and the rectangle from after the first
        // stroke.
        COMPARE_LAYERS(t.mask(), afterFirst);
        QCOMPARE(t.canvas->maskRect(), firstRect);
    }

    void eraserLeavesATightRectangle()
    {
        ShownCanvas t(QSize(120, 100));
        MarkerTool marker(t.canvas);
        marker.setMarkerSize(20);
        t.canvas->setTool(&marker);
        // A 60 x 40 square, set directly as the mask.
        const QRect square(QPoint(20, 20), QPoint(79, 59));
        t.canvas->setMask(layerWithRect(QSize(120, 100), square, Red));
        const QImage before = t.mask();
        QCOMPARE(t.canvas->maskRect(), square);

        // A vertical eraser stroke over the right part of the square.
        t.canvas->setSelectionMode(ScribbleArea::Deselect);
        // A 20-pixel eraser on column 75 covers about columns 65 to 85, taking the square's right
        // edge from top to bottom.
        drag(t.canvas, t.at(QVector<QPoint>{{75, 5}, {75, 95}}));
        const QRect left = boundsOf(t.mask(), Red);
        // The test checks only that the remainder ends well left of the stroke's centre, not the
        // exact column.
        QVERIFY(left.right() < 70);
        QCOMPARE(left.left(), 20);
        // After erasing, maskRect is the tight bounds of what is left, not a grown rectangle.
        QCOMPARE(t.canvas->maskRect(), left);

        t.stack()->undo();
        COMPARE_LAYERS(t.mask(), before);
        QCOMPARE(t.canvas->maskRect(), square);
    }

    void markerCursorFollowsSizeAndZoom_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("side"); // 0: no cursor of its own
        // The cursor's side is size * zoom + 0.5, truncated; a side below 8 means the canvas gets
        // no cursor of its own.
        QTest::newRow("30 at 1") << 30 << 1.0f << 0 << 30;
        QTest::newRow("30 at 1, eraser") << 30 << 1.0f << 1 << 30;
        QTest::newRow("30 at 0.25: 8.0 still drawn") << 30 << 0.25f << 0 << 8;
        QTest::newRow("30 at 0.2: 6.5 too small") << 30 << 0.2f << 0 << 0;
        // 10 * 2 + 0.5 = 20.5, truncated to 20.
        QTest::newRow("10 at 2") << 10 << 2.0f << 0 << 20;
        // 7 * 1 + 0.5 = 7.5 falls below 8, even at zoom 1.
        QTest::newRow("7 at 1") << 7 << 1.0f << 0 << 0;
    }

    void markerCursorFollowsSizeAndZoom()
    {
        QFETCH(int, size);
        QFETCH(float, zoom);
        QFETCH(int, mode);
        QFETCH(int, side);
        ShownCanvas t(QSize(120, 100));
        MarkerTool marker(t.canvas);
        t.canvas->setTool(&marker);
        marker.setMarkerSize(size);
        t.canvas->setSelectionMode(static_cast<ScribbleArea::SelectionMode>(mode));
        // The zoom is set after the size, so the cursor has to be rebuilt when the zoom changes.
        t.canvas->setZoomFactor(zoom);

        if (side == 0) {
            // WA_SetCursor is off while no cursor is set on the widget.
            QVERIFY(!t.canvas->testAttribute(Qt::WA_SetCursor));
            return;
        }
        // The cursor is built from a pixmap, so its shape reads as BitmapCursor.
        QCOMPARE(t.canvas->cursor().shape(), Qt::BitmapCursor);
        const QImage pixmap =
            t.canvas->cursor().pixmap().toImage().convertToFormat(QImage::Format_ARGB32);
        QCOMPARE(pixmap.size(), QSize(side, side));
        // The hotspot is the pixmap's centre, so the disc is centred on the pointer.
        QCOMPARE(t.canvas->cursor().hotSpot(), QPoint(side / 2, side / 2));
        if (side == 30) {
            // A disc at opacity 0.4: red for the marker, white for the eraser.
            const QColor inside = QColor::fromRgba(pixmap.pixel(9, 9));
            // 0.4 * 255 is about 102; the range allows for how the drawn disc is blended.
            QVERIFY(inside.alpha() > 90 && inside.alpha() < 115);
            QCOMPARE(inside.red(), 255);
            QCOMPARE(inside.green(), mode == 0 ? 0 : 255);
            // The pixmap's corner lies outside the disc and is fully transparent.
            QCOMPARE(qAlpha(pixmap.pixel(0, 0)), 0);
        }
    }

    // Marker: a drawn disc. Wand: the cross. Both lassos: no cursor of their own.
    void eachToolShowsItsCursor()
    {
        ShownCanvas t(QSize(120, 100));
        MarkerTool marker(t.canvas);
        LassoTool lasso(t.canvas);
        PolygonalLassoTool polygon(t.canvas);
        MagicWandTool wand(t.canvas);
        t.canvas->setTool(&marker);
        QCOMPARE(t.canvas->cursor().shape(), Qt::BitmapCursor);
        t.canvas->setTool(&lasso);
        QVERIFY(!t.canvas->testAttribute(Qt::WA_SetCursor));
        t.canvas->setTool(&wand);
        QCOMPARE(t.canvas->cursor().shape(), Qt::CrossCursor);
        t.canvas->setTool(&polygon);
        QVERIFY(!t.canvas->testAttribute(Qt::WA_SetCursor));
    }

    // The settings give the marker its size whatever tool is current.
    void sizeLeavesAnotherToolsCursorAlone_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("lasso") << "lasso";
        QTest::newRow("polygonal lasso") << "polygon";
        QTest::newRow("magic wand") << "wand";
    }

    void sizeLeavesAnotherToolsCursorAlone()
    {
        QFETCH(QString, tool);
        ShownCanvas t(QSize(120, 100));
        MarkerTool marker(t.canvas);
        LassoTool lasso(t.canvas);
        PolygonalLassoTool polygon(t.canvas);
        MagicWandTool wand(t.canvas);
        // Picks the tool named by the row; a name other than lasso or polygon means the wand.
        AbstractTool* current = tool == QLatin1String("lasso") ? static_cast<AbstractTool*>(&lasso)
            : tool == QLatin1String("polygon")                 ? static_cast<AbstractTool*>(&polygon)
                                                               : static_cast<AbstractTool*>(&wand);
        t.canvas->setTool(current);
        // The cursor state of the current tool is recorded before the marker's size changes.
        const bool ownCursor = t.canvas->testAttribute(Qt::WA_SetCursor);
        const Qt::CursorShape shape = t.canvas->cursor().shape();

        // A size change while another tool is current must leave that tool's cursor as it was.
        marker.setMarkerSize(50);
        QCOMPARE(t.canvas->testAttribute(Qt::WA_SetCursor), ownCursor);
        QCOMPARE(t.canvas->cursor().shape(), shape);
        QCOMPARE(marker.markerSize(), 50);

        // The marker shows the size it was given once it is current.
        t.canvas->setTool(&marker);
        // The marker builds its cursor from 50 once it becomes the current tool.
        QCOMPARE(t.canvas->cursor().pixmap().size(), QSize(50, 50));
    }

    // A size set while a stroke is held (the size keys, the control) waits
    // for the release: the stroke is painted and recorded with one size.
    void strokeKeepsItsSizeToTheRelease_data()
    {
        QTest::addColumn<int>("before");
        QTest::addColumn<int>("during");
        // 40 is above the 8-pixel cursor limit and 4 is below it, so the two rows end with a
        // cursor and without one.
        QTest::newRow("larger") << 10 << 40;
        QTest::newRow("smaller") << 30 << 4;
    }

    void strokeKeepsItsSizeToTheRelease()
    {
        QFETCH(int, before);
        QFETCH(int, during);
        ShownCanvas t(QSize(160, 120));
        MarkerTool marker(t.canvas);
        t.canvas->setTool(&marker);
        marker.setMarkerSize(before);

        // No move reaches the last point; the release adds it, so the recorded stroke is exactly
        // path.
        const QVector<QPoint> path{{40, 60}, {70, 60}, {100, 60}, {120, 60}};
        QTest::mousePress(t.canvas, Qt::LeftButton, Qt::NoModifier, t.at(path[0]));
        QTest::mouseMove(t.canvas, t.at(path[1]));
        // The new size is held back while the button is down: markerSize still reports the old
        // one.
        marker.setMarkerSize(during);
        QCOMPARE(marker.markerSize(), before);
        QTest::mouseMove(t.canvas, t.at(path[2]));
        QTest::mouseRelease(t.canvas, Qt::LeftButton, Qt::NoModifier, t.at(path[3]));

        // The whole stroke, including the part drawn after the change, is painted at the old size.
        COMPARE_LAYERS(t.mask(), strokeOn(emptyLayer(QSize(160, 120)), path, before, false));
        const QRect painted = boundsOf(t.mask(), Red);
        QVERIFY(t.canvas->maskRect().contains(painted));
        t.stack()->undo();
        QCOMPARE(countOf(t.mask(), Red), 0);

        // The next stroke takes the new size, and the cursor shows it.
        QCOMPARE(marker.markerSize(), during);
        // At zoom 1, 40 gives a 40-pixel cursor; 4 is below 8 and gives no cursor.
        if (during >= 8)
            QCOMPARE(t.canvas->cursor().pixmap().size(), QSize(during, during));
        else
            QVERIFY(!t.canvas->testAttribute(Qt::WA_SetCursor));
    }

    // Undo and redo must wait while a tool holds its button: the layer is
    // mid-change and the stroke not yet recorded.
    void toolsHoldTheStrokeFromPressToRelease_data()
    {
        QTest::addColumn<QString>("tool");
        QTest::newRow("marker") << "marker";
        QTest::newRow("lasso") << "lasso";
        QTest::newRow("magic wand") << "wand";
    }

    // For each tool, strokeActiveChanged must fire once on the press and once on the release, with
    // none on the moves, and exactly one command is recorded.
    void toolsHoldTheStrokeFromPressToRelease()
    {
        QFETCH(QString, tool);
        ShownCanvas t(QSize(100, 80));
        MarkerTool marker(t.canvas);
        LassoTool lasso(t.canvas);
        MagicWandTool wand(t.canvas);
        t.canvas->setTool(tool == QLatin1String("marker") ? static_cast<AbstractTool*>(&marker)
                          : tool == QLatin1String("lasso") ? static_cast<AbstractTool*>(&lasso)
                                                           : static_cast<AbstractTool*>(&wand));
        QSignalSpy changes(t.canvas, &ScribbleArea::strokeActiveChanged);

        QTest::mousePress(t.canvas, Qt::LeftButton, Qt::NoModifier, t.at(QPoint(20, 20)));
        QVERIFY(t.canvas->isStrokeActive());
        QTest::mouseMove(t.canvas, t.at(QPoint(60, 20)));
        QTest::mouseMove(t.canvas, t.at(QPoint(60, 50)));
        QVERIFY(t.canvas->isStrokeActive());
        QTest::mouseRelease(t.canvas, Qt::LeftButton, Qt::NoModifier, t.at(QPoint(60, 50)));
        QVERIFY(!t.canvas->isStrokeActive());
        QCOMPARE(t.stack()->count(), 1);
        // Two changes: on at the press and off at the release.
        QCOMPARE(changes.count(), 2);

        // A stroke the image change cuts short ends too, and records nothing.
        QTest::mousePress(t.canvas, Qt::LeftButton, Qt::NoModifier, t.at(QPoint(30, 30)));
        QTest::mouseMove(t.canvas, t.at(QPoint(50, 40)));
        QVERIFY(t.canvas->isStrokeActive());
        // Loading an image ends the stroke in progress.
        t.canvas->setImage(plainImage(QSize(100, 80)));
        QVERIFY(!t.canvas->isStrokeActive());
        // The move and release that follow belong to no stroke: nothing is painted and nothing is
        // recorded.
        QTest::mouseMove(t.canvas, t.at(QPoint(70, 60)));
        QTest::mouseRelease(t.canvas, Qt::LeftButton, Qt::NoModifier, t.at(QPoint(70, 60)));
        QCOMPARE(countOf(t.mask(), Red), 0);
        // setImage also emptied the stack, so a count of 0 shows both that the old command went
        // with it and that this release recorded nothing.
        QCOMPARE(t.stack()->count(), 0);
        QVERIFY(!t.canvas->isStrokeActive());
    }

    // Without an image the marker draws no cursor. It unsets the cross cursor set earlier, so
    // cursor() reports Qt's default arrow.
    void markerWithoutImageShowsNoCursor()
    {
        ScribbleArea canvas;
        MarkerTool marker(&canvas);
        canvas.setCursor(Qt::CrossCursor);
        canvas.setTool(&marker);
        QCOMPARE(canvas.cursor().shape(), Qt::ArrowCursor);
        // marker is destroyed before canvas, so the tool is unset first.
        canvas.setTool(nullptr);
    }

    // --- Lasso ---

    void lassoFillsInteriorAndOutline()
    {
        ShownCanvas t(QSize(60, 50));
        LassoTool lasso(t.canvas);
        t.canvas->setTool(&lasso);
        // The path ends at (10, 30), away from its start. The mask still includes the closing edge
        // back to (10, 10) and the outline pixels.
        drag(t.canvas, t.at(QVector<QPoint>{{10, 10}, {20, 10}, {30, 10}, {30, 30}, {10, 30}}));
        // The square includes its far corner (30, 30): 21 x 21 pixels.
        const QImage square = layerWithRect(QSize(60, 50), QRect(QPoint(10, 10), QPoint(30, 30)), Red);
        COMPARE_LAYERS(t.mask(), square);
        QCOMPARE(t.canvas->maskRect(), QRect(QPoint(10, 10), QPoint(30, 30)));

        // This is the first edit, so undo leaves an empty mask and a null rectangle.
        t.stack()->undo();
        COMPARE_LAYERS(t.mask(), emptyLayer(QSize(60, 50)));
        QCOMPARE(t.canvas->maskRect(), QRect());
        t.stack()->redo();
        COMPARE_LAYERS(t.mask(), square);
        QCOMPARE(t.canvas->maskRect(), QRect(QPoint(10, 10), QPoint(30, 30)));
    }

    void lassoFillsByTheOddEvenRule_data()
    {
        QTest::addColumn<QVector<QPoint>>("path");
        QTest::addColumn<QVector<QPoint>>("filled");
        QTest::addColumn<QVector<QPoint>>("empty");
        // The path crosses itself at (30, 30) and has no top or bottom edge. The left and right
        // triangles are enclosed once; the wedges above and below the crossing are not enclosed at
        // all.
        QTest::newRow("figure eight: both loops")
            << QVector<QPoint>{{10, 10}, {50, 50}, {50, 10}, {10, 50}}
            << QVector<QPoint>{{13, 30}, {47, 30}, {20, 25}, {40, 35}}
            << QVector<QPoint>{{30, 15}, {30, 45}, {5, 30}};
        // The star's pentagon in the middle is enclosed twice.
        QTest::newRow("pentagram: the middle stays empty")
            << QVector<QPoint>{{50, 10}, {74, 82}, {12, 38}, {88, 38}, {26, 82}}
            << QVector<QPoint>{{50, 20}, {20, 40}, {80, 40}, {30, 75}, {70, 75}}
            << QVector<QPoint>{{50, 52}, {45, 55}, {55, 48}, {50, 5}};
    }

    // Each point is checked on its own, and the message names any point that fails.
    void lassoFillsByTheOddEvenRule()
    {
        QFETCH(QVector<QPoint>, path);
        QFETCH(QVector<QPoint>, filled);
        QFETCH(QVector<QPoint>, empty);
        ShownCanvas t(QSize(100, 100));
        LassoTool lasso(t.canvas);
        t.canvas->setTool(&lasso);
        drag(t.canvas, t.at(path));
        for (const QPoint& p : filled)
            QVERIFY2(t.mask().pixel(p) == Red, qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
        for (const QPoint& p : empty)
            QVERIFY2(t.mask().pixel(p) == 0, qPrintable(QStringLiteral("(%1, %2)").arg(p.x()).arg(p.y())));
        // maskRect is the outline's bounding rectangle, since the outline itself is part of the
        // mask.
        QCOMPARE(t.canvas->maskRect(), QPolygon(path).boundingRect());
    }

    void lassoInDeselectModeClears()
    {
        ShownCanvas t(QSize(60, 50));
        LassoTool lasso(t.canvas);
        t.canvas->setTool(&lasso);
        t.setWholeMask();
        t.canvas->setSelectionMode(ScribbleArea::Deselect);
        // Four corners around the right half, x 30 to 59. The outline pixels are cleared too, so
        // column 29 is the last one left.
        drag(t.canvas, t.at(QVector<QPoint>{{30, 0}, {59, 0}, {59, 49}, {30, 49}}));
        const QRect left(QPoint(0, 0), QPoint(29, 49));
        // After deselecting, maskRect is the tight bounds of what remains.
        QCOMPARE(t.canvas->maskRect(), left);
        COMPARE_LAYERS(t.mask(), layerWithRect(QSize(60, 50), left, Red));
    }

    void lassoIgnoresTheRightButton()
    {
        ShownCanvas t(QSize(60, 50));
        LassoTool lasso(t.canvas);
        t.canvas->setTool(&lasso);
        QSignalSpy changed(t.canvas, &ScribbleArea::maskChanged);
        // A drag with the right button reaches the lasso but makes no command, no signal and no
        // pixel.
        drag(t.canvas, t.at(QVector<QPoint>{{10, 10}, {30, 10}, {30, 30}, {10, 30}}), Qt::RightButton);
        QCOMPARE(t.stack()->count(), 0);
        QCOMPARE(changed.count(), 0);
        COMPARE_LAYERS(t.mask(), emptyLayer(QSize(60, 50)));
    }

    // --- Polygonal lasso ---

    void polygonClosesNearTheFirstCorner_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<QPoint>("offset"); // image pixels from the first corner
        QTest::addColumn<bool>("closes");
        // Closing needs less than twice the handle's radius, about sixteen
        // screen pixels, in each direction.
        QTest::newRow("zoom 1, 15 right") << 1.0f << QPoint(15, 0) << true;
        QTest::newRow("zoom 1, 16 right") << 1.0f << QPoint(16, 0) << false;
        // The diagonal distance is about 21, yet the click closes, because each axis is checked on
        // its own against the limit.
        QTest::newRow("zoom 1, 15 up and left") << 1.0f << QPoint(-15, -15) << true;
        // 16 down fails, however small the sideways offset.
        QTest::newRow("zoom 1, 16 down") << 1.0f << QPoint(3, 16) << false;
        // At zoom 2, 7 image pixels are 14 on screen and close; 8 are 16 and do not.
        QTest::newRow("zoom 2, 7 right") << 2.0f << QPoint(7, 0) << true;
        QTest::newRow("zoom 2, 8 right") << 2.0f << QPoint(8, 0) << false;
        // At 0.5 a screen pixel is two image pixels: 31 cannot be hit.
        QTest::newRow("zoom 0.5, 30 right") << 0.5f << QPoint(30, 0) << true;
        QTest::newRow("zoom 0.5, 32 right") << 0.5f << QPoint(32, 0) << false;
    }

    void polygonClosesNearTheFirstCorner()
    {
        QFETCH(float, zoom);
        QFETCH(QPoint, offset);
        QFETCH(bool, closes);
        // The canvas is shown at the row's zoom, so the closing limit is tested in screen pixels.
        ShownCanvas t(QSize(100, 100), zoom);
        PolygonalLassoTool polygon(t.canvas);
        t.canvas->setTool(&polygon);
        const QVector<QPoint> corners{{40, 40}, {80, 40}, {80, 80}, {40, 80}};
        for (const QPoint& corner : corners)
            t.click(corner);
        const QPoint closing = corners.first() + offset;
        // The closing point must map back to itself exactly, so each row tests the offset it names
        // and nothing rounded.
        QCOMPARE(t.canvas->widgetToImage(t.at(closing)), closing);
        t.click(closing);

        const QImage square = layerWithRect(QSize(100, 100), QRect(QPoint(40, 40), QPoint(80, 80)), Red);
        // When the polygon closes, the fill follows the four corners, not where the closing click
        // fell, so the mask is exactly the square.
        if (closes) {
            QCOMPARE(t.stack()->count(), 1);
            QVERIFY(!polygon.isOpen());
            COMPARE_LAYERS(t.mask(), square);
        } else {
            QCOMPARE(t.stack()->count(), 0);
            QVERIFY(polygon.isOpen());
            COMPARE_LAYERS(t.mask(), emptyLayer(QSize(100, 100)));
            // The click was a corner; the first corner itself still closes.
            t.click(corners.first());
            QCOMPARE(t.stack()->count(), 1);
            QVERIFY(!polygon.isOpen());
            // The centre of the square shows that the late closing still fills the polygon.
            QCOMPARE(t.mask().pixel(60, 60), Red);
        }
    }

    void escapeDiscardsTheOpenPolygon()
    {
        ShownCanvas t(QSize(100, 100));
        PolygonalLassoTool polygon(t.canvas);
        t.canvas->setTool(&polygon);
        // The fourth click lands on the first corner and closes the triangle as one command.
        for (const QPoint& corner : {QPoint(10, 10), QPoint(30, 10), QPoint(30, 30), QPoint(10, 10)})
            t.click(corner);
        QCOMPARE(t.stack()->count(), 1);
        const QImage recorded = t.mask();

        for (const QPoint& corner : {QPoint(50, 50), QPoint(90, 50), QPoint(90, 90)})
            t.click(corner);
        QVERIFY(polygon.isOpen());
        // Escape throws away the three open corners without recording anything.
        QTest::keyClick(t.canvas, Qt::Key_Escape);
        QVERIFY(!polygon.isOpen());
        QCOMPARE(t.stack()->count(), 1);
        COMPARE_LAYERS(t.mask(), recorded);

        // A click by the discarded first corner starts a new polygon.
        t.click(QPoint(52, 52));
        // The new polygon is open and recorded nothing yet.
        QVERIFY(polygon.isOpen());
        QCOMPARE(t.stack()->count(), 1);
    }

    void openPolygonSurvivesSwitchingTools()
    {
        ShownCanvas t(QSize(100, 100));
        PolygonalLassoTool polygon(t.canvas);
        MarkerTool marker(t.canvas);
        t.canvas->setTool(&polygon);
        for (const QPoint& corner : {QPoint(10, 10), QPoint(60, 10), QPoint(60, 60)})
            t.click(corner);
        // Switching away and back does not discard the open outline.
        t.canvas->setTool(&marker);
        t.canvas->setTool(&polygon);
        QVERIFY(polygon.isOpen());
        t.click(QPoint(10, 60));
        // (11, 11) is within the closing limit of (10, 10), so this click closes the four-cornered
        // square.
        t.click(QPoint(11, 11));
        QCOMPARE(t.stack()->count(), 1);
        // The rectangle runs over the corners (10, 10) to (60, 60); the closing click adds no
        // corner of its own.
        QCOMPARE(t.canvas->maskRect(), QRect(QPoint(10, 10), QPoint(60, 60)));
    }

    // The open outline belongs to the image it was begun on.
    void openPolygonEndsWithItsImage_data()
    {
        QTest::addColumn<bool>("current");
        QTest::newRow("polygonal lasso current") << true;
        QTest::newRow("another tool current") << false;
    }

    void openPolygonEndsWithItsImage()
    {
        QFETCH(bool, current);
        ShownCanvas t(QSize(100, 100));
        PolygonalLassoTool polygon(t.canvas);
        MarkerTool marker(t.canvas);
        t.canvas->setTool(&polygon);
        for (const QPoint& corner : {QPoint(10, 10), QPoint(60, 10), QPoint(60, 60)})
            t.click(corner);
        QVERIFY(polygon.isOpen());
        // In the second row the polygonal lasso is not current when the image changes, and its
        // outline must still end.
        if (!current)
            t.canvas->setTool(&marker);

        t.canvas->setImage(plainImage(QSize(100, 100)));
        t.canvas->setTool(&polygon);
        QVERIFY(!polygon.isOpen());

        // Nothing of the old outline shows or closes on the new image: a
        // click by the old first corner begins a polygon of its own.
        t.click(QPoint(12, 12));
        QVERIFY(polygon.isOpen());
        t.click(QPoint(40, 12));
        t.click(QPoint(40, 40));
        // (13, 13) is close enough to (12, 12) to close the new polygon.
        t.click(QPoint(13, 13));
        QVERIFY(!polygon.isOpen());
        // setImage emptied the stack, so the single command is the new polygon.
        QCOMPARE(t.stack()->count(), 1);
        // Only the new corners count: (12, 12) to (40, 40).
        QCOMPARE(t.canvas->maskRect(), QRect(QPoint(12, 12), QPoint(40, 40)));
    }

    // --- Magic wand ---

    void wandTakesTheConnectedSimilarArea_data()
    {
        QTest::addColumn<QImage>("image");
        QTest::addColumn<QPoint>("seed");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<QRect>("expected"); // the masked pixels

        const QRgb grey = qRgb(200, 200, 200);
        const QRgb blue = qRgb(50, 100, 150);
        // ARGB32 keeps the alpha of the half-transparent part.
        QImage exact(40, 30, QImage::Format_ARGB32);
        exact.fill(grey);
        fillRect(exact, QRect(QPoint(10, 8), QPoint(19, 15)), blue);
        // Same RGB as blue at half alpha; tolerance 0 still takes it, since alpha is not compared.
        fillRect(exact, QRect(QPoint(15, 8), QPoint(19, 15)), qRgba(50, 100, 150, 128));
        // One unit more of red, so tolerance 0 leaves this part out.
        fillRect(exact, QRect(QPoint(20, 8), QPoint(25, 15)), qRgb(51, 100, 150));
        // The taken pixels, x 10 to 19 and y 8 to 15, grow by 2 on every side: (8, 6) to (21, 17).
        QTest::newRow("tolerance 0: equal RGB, any alpha")
            << exact << QPoint(11, 9) << 0 << QRect(QPoint(8, 6), QPoint(21, 17));

        QImage steps(40, 30, QImage::Format_RGB32);
        steps.fill(qRgb(0, 0, 0));
        fillRect(steps, QRect(QPoint(10, 10), QPoint(14, 14)), qRgb(100, 100, 100));
        // Red differs by 10 and green by 5. Both are within 10, and the block is taken even though
        // the two differences add up to 15.
        fillRect(steps, QRect(QPoint(15, 10), QPoint(19, 14)), qRgb(110, 95, 100));
        // Blue differs by 11, over the tolerance, so this block stops the fill.
        fillRect(steps, QRect(QPoint(20, 10), QPoint(24, 14)), qRgb(100, 100, 111));
        // x 10 to 19 and y 10 to 14 are taken and grow by 2: (8, 8) to (21, 16).
        QTest::newRow("tolerance 10: 10 in, 11 out")
            << steps << QPoint(12, 12) << 10 << QRect(QPoint(8, 8), QPoint(21, 16));

        QImage noisy(40, 30, QImage::Format_RGB32);
        // Colours that vary from pixel to pixel, so only tolerance 255 can take the whole image.
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                noisy.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xFF, (x * y) & 0xFF, (y * 53) & 0xFF));
        QTest::newRow("tolerance 255: everything")
            << noisy << QPoint(20, 15) << 255 << QRect(0, 0, 40, 30);

        QImage corner(40, 30, QImage::Format_RGB32);
        corner.fill(grey);
        fillRect(corner, QRect(QPoint(0, 0), QPoint(5, 4)), blue);
        // Blue from (0, 0) to (5, 4) grows by 2 to (7, 6); on the left and top the growth is cut
        // at the image's edge.
        QTest::newRow("at the left and top edges")
            << corner << QPoint(3, 3) << 0 << QRect(QPoint(0, 0), QPoint(7, 6));

        QImage single(40, 30, QImage::Format_RGB32);
        single.fill(grey);
        single.setPixel(20, 15, blue);
        // A single pixel of its own colour grows by 2 into a 5 x 5 block.
        QTest::newRow("one unique pixel: a 5 x 5 block")
            << single << QPoint(20, 15) << 0 << QRect(QPoint(18, 13), QPoint(22, 17));

        QImage split(40, 30, QImage::Format_RGB32);
        split.fill(grey);
        fillRect(split, QRect(QPoint(15, 0), QPoint(15, 29)), blue);
        // The seed's grey area is x 16 to 39. Grown by 2 it starts at column 14, covering the line
        // and one column past it but none of the grey on the far side.
        QTest::newRow("a one-pixel line separates")
            << split << QPoint(30, 10) << 0 << QRect(QPoint(14, 0), QPoint(39, 29));

        QImage diagonal(40, 30, QImage::Format_RGB32);
        diagonal.fill(grey);
        fillRect(diagonal, QRect(QPoint(5, 5), QPoint(9, 9)), blue);
        fillRect(diagonal, QRect(QPoint(10, 10), QPoint(14, 14)), blue);
        // The two blocks meet only corner to corner at (9, 9) and (10, 10), so the fill from the
        // first block does not reach the second. The first block grows to (3, 3) through (11, 11).
        QTest::newRow("diagonal contact does not connect")
            << diagonal << QPoint(6, 6) << 0 << QRect(QPoint(3, 3), QPoint(11, 11));
    }

    void wandTakesTheConnectedSimilarArea()
    {
        QFETCH(QImage, image);
        QFETCH(QPoint, seed);
        QFETCH(int, tolerance);
        QFETCH(QRect, expected);
        // The row's image is copied to the heap for the canvas.
        ShownCanvas t(new QImage(image));
        MagicWandTool wand(t.canvas);
        wand.setTolerance(tolerance);
        t.canvas->setTool(&wand);
        QCOMPARE(t.canvas->cursor().shape(), Qt::CrossCursor);

        t.click(seed);
        COMPARE_LAYERS(t.mask(), layerWithRect(image.size(), expected, Red));
        // The wand's changed rectangle is exactly the masked area, unlike the marker's grown
        // rectangle.
        QCOMPARE(t.lastCommand()->changedRect(), expected);
        QCOMPARE(t.canvas->maskRect(), expected);
    }

    void wandInDeselectModeClearsTheBlocks()
    {
        QImage* image = plainImage(QSize(40, 30), qRgb(200, 200, 200));
        image->setPixel(20, 15, qRgb(1, 2, 3));
        ShownCanvas t(image);
        MagicWandTool wand(t.canvas);
        wand.setTolerance(0);
        t.canvas->setTool(&wand);
        t.setWholeMask();
        t.canvas->setSelectionMode(ScribbleArea::Deselect);

        // Clicking the single odd pixel clears its 5 x 5 block from the full mask.
        t.click(QPoint(20, 15));
        QImage expected = layerWithRect(QSize(40, 30), QRect(0, 0, 40, 30), Red);
        fillRect(expected, QRect(QPoint(18, 13), QPoint(22, 17)), 0);
        COMPARE_LAYERS(t.mask(), expected);
        // The mask still reaches every edge, so maskRect stays the whole image.
        QCOMPARE(t.canvas->maskRect(), QRect(0, 0, 40, 30));
    }

    void wandUndoRestoresAndRedoRefills()
    {
        QImage* image = plainImage(QSize(40, 30), qRgb(200, 200, 200));
        fillRect(*image, QRect(QPoint(10, 10), QPoint(19, 19)), qRgb(10, 20, 30));
        ShownCanvas t(image);
        // Some mask overlapping the fill beforehand.
        QImage before = emptyLayer(QSize(40, 30));
        // This area overlaps the filled region in columns 8 to 12 of row 8, so the wand's command
        // must keep those earlier pixels.
        fillRect(before, QRect(QPoint(2, 2), QPoint(12, 8)), Red);
        // A pixel far from the fill that undo must also bring back.
        before.setPixel(30, 25, Red);
        t.canvas->setMask(before);
        const QRect previousRect = t.canvas->maskRect();

        MagicWandTool wand(t.canvas);
        wand.setTolerance(0);
        t.canvas->setTool(&wand);
        t.click(QPoint(15, 15));
        const QImage filled = t.mask();
        QImage expected = before;
        // The wand adds its grown block to the earlier mask without clearing anything.
        fillRect(expected, QRect(QPoint(8, 8), QPoint(21, 21)), Red);
        COMPARE_LAYERS(filled, expected);
        // The earlier mask lies under the wand's area, so its pixels are kept for undo.
        QVERIFY(t.lastCommand()->keepsPixelsFromBefore());

        t.stack()->undo();
        COMPARE_LAYERS(t.mask(), before);
        QCOMPARE(t.canvas->maskRect(), previousRect);
        t.stack()->redo();
        COMPARE_LAYERS(t.mask(), filled);
        // A second undo and redo gives the same result: replaying the command does not drift.
        t.stack()->undo();
        t.stack()->redo();
        COMPARE_LAYERS(t.mask(), filled);
    }
};

// Supplies main and runs every private slot; the moc include is needed because the Q_OBJECT class
// lives in this .cpp file.
QTEST_MAIN(TstTools)
#include "tst_tools.moc"
