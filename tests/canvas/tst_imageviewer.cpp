// The zoomable view with its result layer, and the scroll area that pans it.
#include "canvastest.h"

#include "canvas/draggablescrollarea.h"
#include "canvas/imageviewer.h"
#include "canvas/markertool.h"
#include "canvas/scribblearea.h"

#include <QKeyEvent>
#include <QPaintEvent>
#include <QScrollBar>
#include <QSignalSpy>

#include <cstdlib>

using namespace canvastest;

namespace {

// The canvas inside the scroll area, set up as the main window does, showing
// an image larger than the viewport and scrolled away from its origin.
struct ScrolledCanvas {
    DraggableScrollArea area;
    ScribbleArea* canvas = new ScribbleArea;
    RecordingTool tool{canvas};

    ScrolledCanvas()
    {
        canvas->setBackgroundRole(QPalette::Base);
        canvas->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
        area.setBackgroundRole(QPalette::Dark);
        area.setWidgetResizable(true);
        area.setWidget(canvas);
        area.resize(300, 200);
        area.show();
        canvas->setImage(plainImage(QSize(800, 600)));
        canvas->setZoomFactor(1.0f);
        canvas->setTool(&tool);
    }

    ~ScrolledCanvas() { canvas->setTool(nullptr); }

    QScrollBar* horizontal() const { return area.horizontalScrollBar(); }
    QScrollBar* vertical() const { return area.verticalScrollBar(); }

    // Presses at @p from, moves to @p to and releases where the pointer then
    // is on the screen: the canvas has moved under it meanwhile.
    void dragBy(Qt::MouseButton button, const QPoint& from, const QPoint& to)
    {
        const QPoint screenTo = canvas->mapToGlobal(to);
        QTest::mousePress(canvas, button, Qt::NoModifier, from);
        QTest::mouseMove(canvas, to);
        QTest::mouseRelease(canvas, button, Qt::NoModifier, canvas->mapFromGlobal(screenTo));
    }
};

// A photo of one colour with a result layer of another over (10, 12)
// (10 x 6 pixels), shown on a canvas at a zoom: the canvas is the zoomed
// image's size, so image pixel p shows at about zoom * p.
constexpr QRgb Photo = 0xff2040a0;
constexpr QRgb Filled = 0xffe0c010;
const QRect ResultArea(10, 12, 10, 6);

QImage resultPixels(const QSize& size, QRgb colour = Filled)
{
    QImage pixels(size, QImage::Format_RGB32);
    pixels.fill(colour);
    return pixels;
}

// The colour the widget shows at the middle of image pixel @p p.
QRgb shownAt(const QImage& grabbed, const QPoint& p, float zoom)
{
    return grabbed.pixel(static_cast<int>((static_cast<float>(p.x()) + 0.5f) * zoom),
                         static_cast<int>((static_cast<float>(p.y()) + 0.5f) * zoom));
}

// Counts the paint events of a widget and the region they cover.
class PaintRecorder : public QObject {
public:
    QRegion painted;
    int events = 0;
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            painted += static_cast<QPaintEvent*>(event)->region();
            ++events;
        }
        return false;
    }
};

void pressBackslash(QWidget* widget, QEvent::Type type, bool autoRepeat = false)
{
    QKeyEvent key(type, Qt::Key_Backslash, Qt::NoModifier, QStringLiteral("\\"), autoRepeat);
    QApplication::sendEvent(widget, &key);
}

} // namespace

class TstImageViewer : public QObject {
    Q_OBJECT

private slots:
    void clampsZoomFactor_data()
    {
        QTest::addColumn<float>("requested");
        QTest::addColumn<float>("stored");
        QTest::newRow("above the maximum") << 100.0f << 32.0f;
        QTest::newRow("below the minimum") << 0.01f << 0.03125f;
        QTest::newRow("zoom out from 0.1") << static_cast<float>(0.1 - 0.12) << 0.03125f;
        QTest::newRow("maximum") << 32.0f << 32.0f;
        QTest::newRow("minimum") << 0.03125f << 0.03125f;
        QTest::newRow("within") << 1.12f << 1.12f;
    }

    void clampsZoomFactor()
    {
        QFETCH(float, requested);
        QFETCH(float, stored);
        ImageViewer view;
        view.setImage(plainImage(QSize(4, 3)));
        QSignalSpy changed(&view, &ImageViewer::zoomFactorChanged);
        view.setZoomFactor(requested);
        QCOMPARE(view.zoomFactor(), stored);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toFloat(), stored);
    }

    void zoomWithoutImageDoesNothing()
    {
        ImageViewer view;
        QSignalSpy changed(&view, &ImageViewer::zoomFactorChanged);
        view.setZoomFactor(2.0f);
        QCOMPARE(view.zoomFactor(), 1.0f);
        QCOMPARE(view.minimumSize(), QSize(0, 0));
        QCOMPARE(changed.count(), 0);
    }

    void minimumSizeIsTheScaledImage_data()
    {
        QTest::addColumn<QSize>("imageSize");
        QTest::addColumn<float>("zoom");
        QTest::addColumn<QSize>("minimum");
        // 4000 x 3000 at 0.5 is 2000 x 1500: the same rule on a smaller image.
        QTest::newRow("half") << QSize(400, 300) << 0.5f << QSize(200, 150);
        QTest::newRow("half, truncated") << QSize(401, 301) << 0.5f << QSize(200, 150);
        QTest::newRow("one notch in") << QSize(100, 50) << 1.12f << QSize(112, 56);
        QTest::newRow("maximum") << QSize(10, 5) << 32.0f << QSize(320, 160);
    }

    void minimumSizeIsTheScaledImage()
    {
        QFETCH(QSize, imageSize);
        QFETCH(float, zoom);
        QFETCH(QSize, minimum);
        ImageViewer view;
        view.setImage(plainImage(imageSize));
        view.setZoomFactor(zoom);
        QCOMPARE(view.minimumSize(), minimum);
    }

    void centresASmallerImageInAFrame()
    {
        ImageViewer view;
        view.setImage(plainImage(QSize(400, 300), qRgb(0, 0, 255)));
        view.setZoomFactor(1.0f);
        view.resize(1000, 800);
        QCOMPARE(view.imageToWidget(QPoint(0, 0)), QPoint(300, 250));

        // The frame's rectangle runs from (299, 249) to (699, 549); a
        // one-pixel pen draws it just outside the image's pixels.
        const QImage shown = view.grab().toImage();
        const QRgb black = qRgb(0, 0, 0);
        const QRgb blue = qRgb(0, 0, 255);
        QCOMPARE(shown.pixel(299, 249), black);
        QCOMPARE(shown.pixel(700, 249), black);
        QCOMPARE(shown.pixel(299, 550), black);
        QCOMPARE(shown.pixel(700, 550), black);
        for (const QPoint& side : {QPoint(500, 249), QPoint(500, 550), QPoint(299, 400), QPoint(700, 400)})
            QCOMPARE(shown.pixel(side), black);
        for (const QPoint& inside : {QPoint(300, 250), QPoint(699, 549), QPoint(500, 251), QPoint(699, 400)})
            QCOMPARE(shown.pixel(inside), blue);
        for (const QPoint& outside : {QPoint(298, 248), QPoint(701, 551), QPoint(500, 248),
                                      QPoint(500, 551), QPoint(298, 400), QPoint(701, 400)})
            QVERIFY(shown.pixel(outside) != black);
    }

    void noFrameWhenTheImageFillsTheView()
    {
        ImageViewer view;
        view.setImage(plainImage(QSize(40, 30), qRgb(0, 0, 255)));
        view.setZoomFactor(2.0f);
        view.resize(80, 60);
        const QImage shown = view.grab().toImage();
        QCOMPARE(shown.pixel(0, 0), qRgb(0, 0, 255));
        QCOMPARE(shown.pixel(79, 59), qRgb(0, 0, 255));
    }

    void convertsCoordinates_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<QPoint>("widgetPoint");
        QTest::addColumn<QPoint>("imagePoint");
        // A 400 x 300 image in a 1000 x 800 view.
        QTest::newRow("frame corner") << 1.0f << QPoint(299, 249) << QPoint(0, 0);
        QTest::newRow("first pixel") << 1.0f << QPoint(300, 250) << QPoint(0, 0);
        QTest::newRow("last pixel") << 1.0f << QPoint(699, 549) << QPoint(399, 299);
        QTest::newRow("beyond, clamped") << 1.0f << QPoint(900, 700) << QPoint(399, 299);
        QTest::newRow("view origin") << 1.0f << QPoint(0, 0) << QPoint(0, 0);
        // At 2 the image spans (100, 100) to (899, 699).
        QTest::newRow("zoom 2, first pixel") << 2.0f << QPoint(101, 101) << QPoint(0, 0);
        QTest::newRow("zoom 2, second pixel") << 2.0f << QPoint(102, 103) << QPoint(1, 1);
        QTest::newRow("zoom 2, last pixel") << 2.0f << QPoint(899, 699) << QPoint(399, 299);
        // At 0.5 it spans (400, 325) to (599, 474), two pixels a point.
        QTest::newRow("zoom 0.5") << 0.5f << QPoint(401, 326) << QPoint(2, 2);
        QTest::newRow("zoom 0.5, last") << 0.5f << QPoint(599, 474) << QPoint(398, 298);
    }

    void convertsCoordinates()
    {
        QFETCH(float, zoom);
        QFETCH(QPoint, widgetPoint);
        QFETCH(QPoint, imagePoint);
        ImageViewer view;
        view.setImage(plainImage(QSize(400, 300)));
        view.setZoomFactor(zoom);
        view.resize(1000, 800);
        QCOMPARE(view.widgetToImage(widgetPoint), imagePoint);
        // Back to the widget: the image point's top-left corner, which lies
        // within a zoomed pixel of where the point came from.
        const QPoint back = view.imageToWidget(imagePoint);
        const float pixel = std::max(1.0f, zoom);
        if (imagePoint.x() > 0 && imagePoint.x() < 399) {
            QVERIFY(back.x() <= widgetPoint.x());
            QVERIFY(static_cast<float>(widgetPoint.x() - back.x()) < pixel);
        }
        if (imagePoint.y() > 0 && imagePoint.y() < 299) {
            QVERIFY(back.y() <= widgetPoint.y());
            QVERIFY(static_cast<float>(widgetPoint.y() - back.y()) < pixel);
        }
    }

    void convertsNothingWithoutImage()
    {
        ImageViewer view;
        view.resize(100, 100);
        QCOMPARE(view.widgetToImage(QPoint(50, 60)), QPoint(0, 0));
        QCOMPARE(view.imageToWidget(QPoint(5, 6)), QPoint(0, 0));
    }

    void clampsRectanglesToTheImage()
    {
        ImageViewer view;
        view.setImage(plainImage(QSize(40, 30)));
        QRect r(QPoint(-5, -1), QPoint(45, 29));
        view.clampToImage(r);
        QCOMPARE(r, QRect(QPoint(0, 0), QPoint(39, 29)));
    }

    void nullImageEmptiesTheView()
    {
        // A child, as the canvas is: only a child forgets a cursor entirely.
        QWidget parent;
        parent.resize(500, 400);
        auto& view = *new ImageViewer(&parent);
        view.setImage(plainImage(QSize(400, 300)));
        view.setZoomFactor(0.5f);
        view.setCursor(Qt::CrossCursor);
        view.setImage(nullptr);
        QCOMPARE(view.image(), nullptr);
        QCOMPARE(view.size(), QSize(0, 0));
        QCOMPARE(view.minimumSize(), QSize(0, 0));
        QVERIFY(!view.testAttribute(Qt::WA_SetCursor));
        QCOMPARE(view.cursor().shape(), Qt::ArrowCursor);
        QCOMPARE(view.zoomFactor(), 0.5f);
    }

    void enteringTakesTheFocus()
    {
        QWidget window;
        auto* other = new QWidget(&window);
        other->setFocusPolicy(Qt::StrongFocus);
        auto* view = new ImageViewer(&window);
        window.show();
        other->setFocus();
        QCOMPARE(window.focusWidget(), other);
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(view, &enter);
        QCOMPARE(window.focusWidget(), view);
    }

    void viewFillsTheViewportAndGrowsWithTheZoom()
    {
        ScrolledCanvas s;
        const QSize viewport = s.area.viewport()->size();
        s.canvas->setZoomFactor(0.25f); // 200 x 150, smaller than the viewport
        QCOMPARE(s.canvas->size(), viewport);
        QCOMPARE(s.horizontal()->maximum(), 0);
        s.canvas->setZoomFactor(1.0f);
        QCOMPARE(s.canvas->size(), QSize(800, 600));
        QCOMPARE(s.horizontal()->maximum(), 800 - s.area.viewport()->width());
        QCOMPARE(s.vertical()->maximum(), 600 - s.area.viewport()->height());
    }

    void middleButtonDragScrollsWithAnyTool()
    {
        ScrolledCanvas s;
        s.horizontal()->setValue(100);
        s.vertical()->setValue(100);

        const QPoint from(200, 150);
        const QPoint screenTo = s.canvas->mapToGlobal(from + QPoint(10, 0));
        QTest::mousePress(s.canvas, Qt::MiddleButton, Qt::NoModifier, from);
        QVERIFY(s.area.isDragging());
        QCOMPARE(s.canvas->cursor().shape(), Qt::OpenHandCursor);
        QTest::mouseMove(s.canvas, from + QPoint(10, 0));
        QCOMPARE(s.horizontal()->value(), 90);
        QCOMPARE(s.vertical()->value(), 100);
        QTest::mouseRelease(s.canvas, Qt::MiddleButton, Qt::NoModifier,
                            s.canvas->mapFromGlobal(screenTo));

        QVERIFY(!s.area.isDragging());
        QCOMPARE(s.tool.presses, 1);
        QCOMPARE(s.tool.lastButton, Qt::MiddleButton);
        QCOMPARE(s.tool.releases, 1);
        QCOMPARE(s.canvas->cursor().shape(), Qt::CrossCursor);
    }

    void leftDragWithoutSpaceGoesToTheTool()
    {
        ScrolledCanvas s;
        s.horizontal()->setValue(100);
        s.dragBy(Qt::LeftButton, QPoint(200, 150), QPoint(220, 150));
        QCOMPARE(s.horizontal()->value(), 100);
        QCOMPARE(s.tool.presses, 1);
        QCOMPARE(s.tool.releases, 1);
    }

    void spaceDragScrollsPastTheTool()
    {
        ScrolledCanvas s;
        s.horizontal()->setValue(100);
        s.vertical()->setValue(100);

        QTest::keyPress(s.canvas, Qt::Key_Space);
        QVERIFY(s.area.isInHandMode());
        QCOMPARE(s.canvas->cursor().shape(), Qt::OpenHandCursor);
        s.dragBy(Qt::LeftButton, QPoint(200, 150), QPoint(220, 160));
        QCOMPARE(s.horizontal()->value(), 80);
        QCOMPARE(s.vertical()->value(), 90);
        QCOMPARE(s.tool.mouseEvents(), 0);
        // The hand stays for the next drag while Space is held.
        QCOMPARE(s.canvas->cursor().shape(), Qt::OpenHandCursor);

        QTest::keyRelease(s.canvas, Qt::Key_Space);
        QVERIFY(!s.area.isInHandMode());
        QCOMPARE(s.canvas->cursor().shape(), Qt::CrossCursor);
        QTest::mouseClick(s.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(150, 120));
        QCOMPARE(s.tool.presses, 1);
        QCOMPARE(s.horizontal()->value(), 80);
    }

    // Space pressed during a stroke pans; the stroke still ends with its
    // button, where the tool last saw the pointer, and draws nothing after.
    void strokeEndsWithItsButton_data()
    {
        QTest::addColumn<bool>("spaceUpFirst");
        QTest::newRow("button up while Space is held") << false;
        QTest::newRow("Space up first") << true;
    }

    void strokeEndsWithItsButton()
    {
        QFETCH(bool, spaceUpFirst);
        ScrolledCanvas s;
        MarkerTool marker(s.canvas);
        marker.setMarkerSize(6);
        s.canvas->setTool(&marker);
        s.horizontal()->setValue(100);
        s.vertical()->setValue(100);

        const QPoint start(160, 160);
        const QPoint held(200, 160);
        QTest::mousePress(s.canvas, Qt::LeftButton, Qt::NoModifier, start);
        QTest::mouseMove(s.canvas, held);
        QTest::keyPress(s.canvas, Qt::Key_Space);
        QVERIFY(s.area.isInHandMode());
        QTest::mouseMove(s.canvas, held + QPoint(0, 40)); // pans, from where the pointer was
        QCOMPARE(s.vertical()->value(), 60);
        QCOMPARE(s.horizontal()->value(), 100);
        if (spaceUpFirst)
            QTest::keyRelease(s.canvas, Qt::Key_Space);
        QTest::mouseRelease(s.canvas, Qt::LeftButton, Qt::NoModifier,
                            spaceUpFirst ? held + QPoint(0, 40) : held);
        if (!spaceUpFirst)
            QTest::keyRelease(s.canvas, Qt::Key_Space);
        QVERIFY(!s.area.isInHandMode());

        QVERIFY(!s.canvas->isStrokeActive());
        QCOMPARE(s.canvas->undoStack()->count(), 1);
        const QImage recorded = *s.canvas->maskLayer();
        QVERIFY(s.canvas->maskRect().contains(boundsOf(recorded, Red)));
        // Moving with no button held draws nothing more.
        QTest::mouseMove(s.canvas, QPoint(300, 250));
        QTest::mouseMove(s.canvas, QPoint(320, 280));
        COMPARE_LAYERS(*s.canvas->maskLayer(), recorded);
        s.canvas->undoStack()->undo();
        COMPARE_LAYERS(*s.canvas->maskLayer(), emptyLayer(QSize(800, 600)));
        s.canvas->setTool(&s.tool);
    }

    // The tool that saw the press sees its release, at the last position it
    // saw, when the button comes up in hand mode.
    void releaseInHandModeReachesTheToolThatSawThePress()
    {
        ScrolledCanvas s;
        QTest::mousePress(s.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(150, 120));
        QTest::keyPress(s.canvas, Qt::Key_Space);
        QTest::mouseRelease(s.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(150, 120));
        QCOMPARE(s.tool.presses, 1);
        QCOMPARE(s.tool.releases, 1);

        // A press the tool never saw brings it no release.
        QTest::mousePress(s.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(170, 120));
        QTest::mouseRelease(s.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(170, 120));
        QTest::keyRelease(s.canvas, Qt::Key_Space);
        QCOMPARE(s.tool.presses, 1);
        QCOMPARE(s.tool.releases, 1);
    }

    // A tool chosen while the hand shows (from the tool bar, with Space
    // held or the middle button down) keeps its own cursor afterwards.
    void handGivesBackTheCurrentToolsCursor_data()
    {
        QTest::addColumn<bool>("space");
        QTest::newRow("Space released") << true;
        QTest::newRow("middle drag ended") << false;
    }

    void handGivesBackTheCurrentToolsCursor()
    {
        QFETCH(bool, space);
        ScrolledCanvas s;
        MarkerTool marker(s.canvas);
        QCOMPARE(s.canvas->cursor().shape(), Qt::CrossCursor);

        const QPoint at(150, 120);
        if (space)
            QTest::keyPress(s.canvas, Qt::Key_Space);
        else
            QTest::mousePress(s.canvas, Qt::MiddleButton, Qt::NoModifier, at);
        s.canvas->setTool(&marker);
        s.canvas->setCursor(Qt::OpenHandCursor); // the hand is shown again while panning
        if (space)
            QTest::keyRelease(s.canvas, Qt::Key_Space);
        else
            QTest::mouseRelease(s.canvas, Qt::MiddleButton, Qt::NoModifier, at);

        QCOMPARE(s.canvas->cursor().shape(), Qt::BitmapCursor);
        QCOMPARE(s.canvas->cursor().pixmap().size(), QSize(30, 30));
        s.canvas->setTool(&s.tool);
    }

    void losingFocusLeavesHandMode()
    {
        ScrolledCanvas s;
        QTest::keyPress(s.canvas, Qt::Key_Space);
        QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(s.canvas, &focusOut);
        QVERIFY(!s.area.isInHandMode());
        QCOMPARE(s.canvas->cursor().shape(), Qt::CrossCursor);

        // Out of hand mode a focus change leaves the tool's cursor alone.
        s.canvas->setCursor(Qt::IBeamCursor);
        QFocusEvent again(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(s.canvas, &again);
        QCOMPARE(s.canvas->cursor().shape(), Qt::IBeamCursor);
    }

    // Which pixels show the result and which the original, at a zoom, for
    // each way of looking at a preview: every image pixel is checked (at
    // zoom 0.5 those two pixels away from a border between the two).
    void showsTheResultWhereItShould_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<QString>("view");
        QTest::addColumn<int>("split");
        QTest::addColumn<QRect>("shown");
        for (const float zoom : {1.0f, 2.0f, 3.0f, 0.5f}) {
            const QByteArray at = "zoom " + QByteArray::number(static_cast<double>(zoom)) + ", ";
            QTest::newRow(at + "result") << zoom << "result" << 0 << ResultArea;
            QTest::newRow(at + "original") << zoom << "original" << 0 << QRect();
            QTest::newRow(at + "backslash held") << zoom << "held" << 0 << QRect();
            QTest::newRow(at + "split in the middle")
                << zoom << "split" << 14 << QRect(QPoint(14, 12), QPoint(19, 17));
            QTest::newRow(at + "split at the left edge") << zoom << "split" << 10 << ResultArea;
            QTest::newRow(at + "split past the right edge") << zoom << "split" << 20 << QRect();
        }
        QTest::newRow("split dragged below the left edge")
            << 1.0f << "split" << -5 << ResultArea;
        QTest::newRow("split held shows the original") << 2.0f << "split held" << 14 << QRect();
    }

    void showsTheResultWhereItShould()
    {
        QFETCH(float, zoom);
        QFETCH(QString, view);
        QFETCH(int, split);
        QFETCH(QRect, shown);
        ShownCanvas c(plainImage(QSize(40, 30), Photo), zoom);
        c.canvas->setResultLayer(resultPixels(ResultArea.size()), ResultArea.topLeft());
        if (view.startsWith(QLatin1String("split"))) {
            c.canvas->setSplitView(true);
            c.canvas->setSplitPosition(split);
        }
        if (view == QLatin1String("original"))
            c.canvas->setShowOriginal(true);
        if (view.endsWith(QLatin1String("held")))
            pressBackslash(c.canvas, QEvent::KeyPress);
        QCOMPARE(c.canvas->shownResultRect(), shown);

        const QImage grabbed = c.canvas->grab().toImage();
        const int margin = zoom < 1.0f ? 2 : 0;
        for (int y = 0; y < 30; ++y) {
            for (int x = 0; x < 40; ++x) {
                const QPoint p(x, y);
                const QRect inner = shown.adjusted(margin, margin, -margin, -margin);
                const QRect outer = shown.adjusted(-margin, -margin, margin, margin);
                if (!inner.contains(p) && outer.contains(p))
                    continue; // at zoom 0.5, which of two pixels shows is the painter's choice
                // The divider is drawn over the column where the result begins.
                if (view.startsWith(QLatin1String("split"))
                    && std::abs(x - c.canvas->splitPosition()) <= static_cast<int>(4 / zoom) + 1
                    && y >= ResultArea.top() - 1 && y <= ResultArea.bottom() + 1)
                    continue;
                const QRgb expected = shown.contains(p) ? Filled : Photo;
                QVERIFY2(shownAt(grabbed, p, zoom) == expected,
                         qPrintable(QStringLiteral("image pixel (%1, %2) shows %3")
                                        .arg(x).arg(y)
                                        .arg(shownAt(grabbed, p, zoom), 8, 16, QLatin1Char('0'))));
            }
        }
    }

    // The mask overlay gives way to the result: a masked pixel under the
    // result layer shows the result's colour, untinted; without the layer
    // the mask tints it again.
    void resultHidesTheMaskOverlay()
    {
        ShownCanvas c(plainImage(QSize(40, 30), Photo), 2.0f);
        c.canvas->setMask(layerWithRect(QSize(40, 30), QRect(12, 14, 4, 3), Red));
        const QPoint masked(13, 15);
        const QRgb tinted = shownAt(c.canvas->grab().toImage(), masked, 2.0f);
        QVERIFY(tinted != Photo);

        c.canvas->setResultLayer(resultPixels(ResultArea.size()), ResultArea.topLeft());
        QCOMPARE(shownAt(c.canvas->grab().toImage(), masked, 2.0f), Filled);
        c.canvas->setShowOriginal(true);
        QCOMPARE(shownAt(c.canvas->grab().toImage(), masked, 2.0f), Photo);
        c.canvas->clearResultLayer();
        QCOMPARE(shownAt(c.canvas->grab().toImage(), masked, 2.0f), tinted);
    }

    void backslashShowsTheOriginalWhileHeld()
    {
        ShownCanvas c(plainImage(QSize(40, 30), Photo));
        RecordingTool tool(c.canvas);
        c.canvas->setTool(&tool);
        c.canvas->setResultLayer(resultPixels(ResultArea.size()), ResultArea.topLeft());
        pressBackslash(c.canvas, QEvent::KeyPress);
        QVERIFY(c.canvas->showsOriginal());
        // Held down, the key repeats as releases and presses.
        pressBackslash(c.canvas, QEvent::KeyRelease, true);
        QVERIFY(c.canvas->showsOriginal());
        pressBackslash(c.canvas, QEvent::KeyPress, true);
        pressBackslash(c.canvas, QEvent::KeyRelease);
        QVERIFY(!c.canvas->showsOriginal());
        QCOMPARE(tool.keys, 0); // the key is the view's, never a tool's

        // Losing the focus while it is held: the release goes elsewhere.
        pressBackslash(c.canvas, QEvent::KeyPress);
        QFocusEvent focusOut(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(c.canvas, &focusOut);
        QVERIFY(!c.canvas->showsOriginal());

        // The toggle stays on through the key's press and release.
        c.canvas->setShowOriginal(true);
        pressBackslash(c.canvas, QEvent::KeyPress);
        pressBackslash(c.canvas, QEvent::KeyRelease);
        QVERIFY(c.canvas->showsOriginal());
    }

    // The divider follows a left-button drag that starts on it, at any zoom,
    // and the tool sees none of it; a press beside it goes to the tool.
    void dragsTheDivider_data()
    {
        QTest::addColumn<float>("zoom");
        QTest::addColumn<int>("pressOffset"); // widget pixels from the divider
        QTest::addColumn<int>("dragTo");      // image column the pointer ends over
        QTest::addColumn<int>("split");       // the split position afterwards
        QTest::newRow("on it") << 2.0f << 0 << 12 << 12;
        QTest::newRow("grip's edge") << 2.0f << 6 << 17 << 17;
        QTest::newRow("zoom 1") << 1.0f << -3 << 18 << 18;
        QTest::newRow("past the result's right") << 2.0f << 2 << 35 << 20;
        QTest::newRow("past its left") << 3.0f << 0 << 2 << 10;
        QTest::newRow("beside it: the tool's") << 2.0f << 9 << 12 << 15;
    }

    void dragsTheDivider()
    {
        QFETCH(float, zoom);
        QFETCH(int, pressOffset);
        QFETCH(int, dragTo);
        QFETCH(int, split);
        ShownCanvas c(plainImage(QSize(40, 30), Photo), zoom);
        RecordingTool tool(c.canvas);
        c.canvas->setTool(&tool);
        c.canvas->setResultLayer(resultPixels(ResultArea.size()), ResultArea.topLeft());
        c.canvas->setSplitView(true);
        QCOMPARE(c.canvas->splitPosition(), 15); // the result's middle
        QSignalSpy moved(c.canvas, &ImageViewer::splitPositionChanged);

        const int y = static_cast<int>(15.5f * zoom);
        const int dividerX = static_cast<int>(15.0f * zoom);
        const int toX = static_cast<int>(static_cast<float>(dragTo) * zoom);
        QTest::mousePress(c.canvas, Qt::LeftButton, Qt::NoModifier,
                          QPoint(dividerX + pressOffset, y));
        QTest::mouseMove(c.canvas, QPoint((dividerX + toX) / 2, y));
        QTest::mouseMove(c.canvas, QPoint(toX, y));
        QTest::mouseRelease(c.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(toX, y));
        QCOMPARE(c.canvas->splitPosition(), split);
        const bool taken = split != 15;
        QCOMPARE(tool.presses, taken ? 0 : 1);
        QCOMPARE(tool.releases, taken ? 0 : 1);
        if (taken)
            QCOMPARE(moved.last().first().toInt(), split);
        else
            QVERIFY(moved.isEmpty());
    }

    // Without the split view, or with the original shown, there is no
    // divider to take: the press is the tool's.
    void noDividerOutsideTheSplitView()
    {
        ShownCanvas c(plainImage(QSize(40, 30), Photo), 2.0f);
        RecordingTool tool(c.canvas);
        c.canvas->setTool(&tool);
        c.canvas->setResultLayer(resultPixels(ResultArea.size()), ResultArea.topLeft());
        QTest::mouseClick(c.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(30, 31));
        c.canvas->setSplitView(true);
        c.canvas->setShowOriginal(true);
        QTest::mouseClick(c.canvas, Qt::LeftButton, Qt::NoModifier, QPoint(30, 31));
        QCOMPARE(tool.presses, 2);
        QCOMPARE(c.canvas->splitPosition(), 15);
    }

    void resultLayerFollowsItsImage_data()
    {
        QTest::addColumn<QRect>("requested");
        QTest::addColumn<QRect>("kept");
        QTest::newRow("inside") << ResultArea << ResultArea;
        QTest::newRow("over the right and bottom edges")
            << QRect(35, 25, 10, 10) << QRect(QPoint(35, 25), QPoint(39, 29));
        QTest::newRow("over the top-left corner")
            << QRect(-3, -2, 6, 5) << QRect(QPoint(0, 0), QPoint(2, 2));
        QTest::newRow("outside the image") << QRect(50, 40, 4, 4) << QRect();
    }

    void resultLayerFollowsItsImage()
    {
        QFETCH(QRect, requested);
        QFETCH(QRect, kept);
        ShownCanvas c(plainImage(QSize(40, 30), Photo));
        // Pixels that tell where they came from: red is the layer's column.
        QImage pixels(requested.size(), QImage::Format_ARGB32);
        for (int y = 0; y < pixels.height(); ++y)
            for (int x = 0; x < pixels.width(); ++x)
                pixels.setPixel(x, y, qRgb(x, y, 7));
        c.canvas->setResultLayer(pixels, requested.topLeft());
        QCOMPARE(c.canvas->hasResultLayer(), kept.isValid());
        QCOMPARE(c.canvas->resultRect(), kept);
        if (kept.isValid()) {
            // Drawn as the image is: converted to its format once.
            QCOMPARE(c.canvas->resultLayer().format(), QImage::Format_RGB32);
            const QPoint first = kept.topLeft() - requested.topLeft();
            QCOMPARE(c.canvas->resultLayer().pixel(0, 0), qRgb(first.x(), first.y(), 7));
        }
        // Another image drops the layer, and so does a null one.
        c.canvas->setImage(plainImage(QSize(40, 30), Photo));
        QVERIFY(!c.canvas->hasResultLayer());
        c.canvas->setResultLayer(resultPixels(QSize(4, 4)), QPoint(1, 1));
        c.canvas->clearResultLayer();
        QVERIFY(!c.canvas->hasResultLayer());
        QCOMPARE(c.canvas->resultRect(), QRect());
    }

    // A new result keeps the divider where the user left it while it lies
    // within the new rectangle.
    void newResultKeepsTheDividerWithinIt()
    {
        ShownCanvas c(plainImage(QSize(40, 30), Photo));
        c.canvas->setResultLayer(resultPixels(ResultArea.size()), ResultArea.topLeft());
        c.canvas->setSplitPosition(12);
        c.canvas->setResultLayer(resultPixels(QSize(20, 6)), QPoint(8, 12));
        QCOMPARE(c.canvas->splitPosition(), 12);
        c.canvas->setResultLayer(resultPixels(QSize(10, 6)), QPoint(25, 2));
        QCOMPARE(c.canvas->splitPosition(), 30);
    }

    // A result shown, switched or split repaints its own rectangle (and the
    // divider's grip), never the whole view.
    void repaintsOnlyTheResultsRectangle_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QRect>("imageArea"); // what may be repainted, image pixels
        QTest::newRow("result set") << "set" << ResultArea;
        QTest::newRow("original shown") << "original" << ResultArea;
        QTest::newRow("split view") << "split" << ResultArea;
        QTest::newRow("divider moved")
            << "divider" << QRect(QPoint(15, 12), QPoint(17, 17));
        QTest::newRow("result dropped") << "drop" << ResultArea;
    }

    void repaintsOnlyTheResultsRectangle()
    {
        QFETCH(QString, change);
        QFETCH(QRect, imageArea);
        ShownCanvas c(plainImage(QSize(200, 150), Photo), 2.0f);
        QVERIFY(QTest::qWaitForWindowExposed(&c.window));
        if (change != QLatin1String("set"))
            c.canvas->setResultLayer(resultPixels(ResultArea.size()), ResultArea.topLeft());
        if (change == QLatin1String("divider"))
            c.canvas->setSplitView(true);
        PaintRecorder recorder;
        c.canvas->installEventFilter(&recorder);
        // A paint still pending from the set-up lands before the recording.
        QCoreApplication::sendPostedEvents(c.canvas->window(), QEvent::UpdateRequest);
        recorder.painted = QRegion();
        recorder.events = 0;

        if (change == QLatin1String("set"))
            c.canvas->setResultLayer(resultPixels(ResultArea.size()), ResultArea.topLeft());
        else if (change == QLatin1String("original"))
            c.canvas->setShowOriginal(true);
        else if (change == QLatin1String("split"))
            c.canvas->setSplitView(true);
        else if (change == QLatin1String("divider"))
            c.canvas->setSplitPosition(17);
        else
            c.canvas->clearResultLayer();
        QTRY_VERIFY(recorder.events > 0);
        c.canvas->removeEventFilter(&recorder);

        // The image area's widget rectangle with the grip's width either side.
        const QRect allowed = QRect(c.canvas->imageToWidget(imageArea.topLeft()),
                                    c.canvas->imageToWidget(imageArea.bottomRight() + QPoint(1, 1)))
                                  .adjusted(-10, -4, 10, 4);
        QVERIFY2(allowed.contains(recorder.painted.boundingRect()),
                 qPrintable(QStringLiteral("painted %1,%2 %3x%4")
                                .arg(recorder.painted.boundingRect().x())
                                .arg(recorder.painted.boundingRect().y())
                                .arg(recorder.painted.boundingRect().width())
                                .arg(recorder.painted.boundingRect().height())));
    }

    void scrollKeysStillScroll()
    {
        ScrolledCanvas s;
        s.horizontal()->setValue(100);
        QTest::keyClick(s.canvas, Qt::Key_Right);
        QVERIFY(s.horizontal()->value() > 100);
        QCOMPARE(s.tool.keys, 1);
    }
};

QTEST_MAIN(TstImageViewer)
#include "tst_imageviewer.moc"
