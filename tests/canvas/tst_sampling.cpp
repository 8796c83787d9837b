// The sampling layer of the canvas: the "Sample from" tool paints it, each
// stroke is one undo step, and the donor layer a run takes follows it.
#include "canvastest.h"

#include "canvas/samplecommand.h"
#include "canvas/sampletool.h"
#include "engine/inpaint.h"
#include "engine/qt/qtpixels.h"
#include "engine/samplingarea.h"

#include <atomic>

using namespace canvastest;

namespace {

// The two values a sampling pixel may hold; a loaded layer keeps only these and turns any other
// pixel to 0, as replacingTheLayerIsUndoable checks.
constexpr QRgb CopyFrom = tessaly::CopyFromValue;
constexpr QRgb Never = tessaly::NeverCopyValue;

// Three stripes across, 30 rows each: red, green, blue.
QImage* stripedPhoto()
{
    // The photo is 90 rows high, so y / 30 is always 0, 1 or 2 and picks a stripe; row 45, for
    // example, gives 1, the green stripe.
    auto* photo = new QImage(120, 90, QImage::Format_RGB32);
    const QRgb stripes[] = {qRgb(200, 30, 30), qRgb(30, 200, 30), qRgb(30, 30, 200)};
    for (int y = 0; y < photo->height(); ++y)
        for (int x = 0; x < photo->width(); ++x)
            photo->setPixel(x, y, stripes[y / 30]);
    return photo;
}

// The photo filled as a run fills it: under the mask, from the run's donors.
QImage filled(const ScribbleArea* canvas)
{
    // The canvas image is copied before the fill, so the canvas keeps its original photo and
    // callers can compare the result against it.
    QImage photo = canvas->image()->copy();
    QRect donorRect;
    const QImage donor = canvas->donorForRun(&donorRect);
    // The flag is never set, so the fill runs to the end.
    std::atomic<bool> cancel{false};
    int levels = 0;
    tessaly::inpaintImage(photo, *canvas->maskLayer(), donor,
                          tessaly::levelCountFor(tessaly::toPixelRect(canvas->maskRect())),
                          cancel, {}, levels);
    return photo;
}

// The colours found in @p rect of @p image.
QSet<QRgb> coloursIn(const QImage& image, const QRect& rect)
{
    QSet<QRgb> colours;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            colours.insert(image.pixel(x, y) | 0xFF000000u);
    return colours;
}

} // namespace

class TstSampling : public QObject {
    Q_OBJECT

private slots:
    void strokePaintsTheModesValue_data();
    void strokePaintsTheModesValue();
    void strokeIsOneUndoStep();
    void eraseOverPaintedSamplingIsUndoneExactly();
    void maskToolsLeaveTheSamplingAlone();
    void replacingTheLayerIsUndoable();
    void withoutSamplingTheRunTakesTheBand();
    void samplingDecidesWhereTheFillCopiesFrom_data();
    void samplingDecidesWhereTheFillCopiesFrom();
    void anotherPhotoStartsWithoutSampling();
};

void TstSampling::strokePaintsTheModesValue_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<QRgb>("value");
    // The mode travels as an int column; the test casts it back to SampleMode.
    QTest::newRow("copy from") << int(SampleMode::CopyFrom) << CopyFrom;
    QTest::newRow("never copy") << int(SampleMode::NeverCopy) << Never;
}

void TstSampling::strokePaintsTheModesValue()
{
    QFETCH(int, mode);
    QFETCH(QRgb, value);
    ShownCanvas shown(QSize(100, 80));
    SampleTool tool(shown.canvas);
    tool.setMode(static_cast<SampleMode>(mode));
    tool.setBrushSize(6);
    shown.canvas->setTool(&tool);
    drag(shown.canvas, shown.at({QPoint(20, 40), QPoint(50, 40), QPoint(80, 40)}));

    const QImage sampling = *shown.canvas->samplingLayer();
    QCOMPARE(sampling.pixel(50, 40), value);
    // Row 10 lies 30 rows off the stroke, far beyond a 6-pixel pen.
    QCOMPARE(sampling.pixel(50, 10), QRgb(0));
    // A round pen of 6 pixels along the stroke, and nothing beyond it.
    const QRect bounds = boundsOf(sampling, value);
    // A 6-pixel pen has a radius of about 3, so the stroke from x 20 to 80 at y 40 covers about
    // 17..83 by 37..43. The inner rectangle is one pixel smaller on each side and the outer one is
    // one pixel larger, which leaves room for rounding.
    QVERIFY(bounds.contains(QRect(QPoint(18, 38), QPoint(82, 42))));
    QVERIFY(QRect(QPoint(16, 36), QPoint(84, 44)).contains(bounds));
    QVERIFY(shown.canvas->samplingRect().contains(boundsOf(sampling, value)));
    // Painting the sampling layer must not touch the mask, and the whole drag must push exactly
    // one command.
    QVERIFY(!shown.canvas->maskRect().isValid());
    QCOMPARE(shown.stack()->count(), 1);
}

void TstSampling::strokeIsOneUndoStep()
{
    ShownCanvas shown(QSize(100, 80));
    SampleTool tool(shown.canvas);
    tool.setBrushSize(8);
    shown.canvas->setTool(&tool);
    drag(shown.canvas, shown.at({QPoint(10, 10), QPoint(60, 30), QPoint(70, 70)}));
    const QImage painted = *shown.canvas->samplingLayer();
    QVERIFY(boundsOf(painted, CopyFrom).isValid());
    // The first command on the stack is the only one the stroke pushed.
    const auto* command = dynamic_cast<const SampleCommand*>(shown.stack()->command(0));
    QVERIFY(command);
    QVERIFY(!command->keepsPixelsFromBefore()); // the layer was empty: nothing kept

    // Undo restores the empty layer and also makes the sampling rectangle invalid again.
    shown.stack()->undo();
    COMPARE_LAYERS(*shown.canvas->samplingLayer(), emptyLayer(QSize(100, 80)));
    QVERIFY(!shown.canvas->samplingRect().isValid());
    shown.stack()->redo();
    COMPARE_LAYERS(*shown.canvas->samplingLayer(), painted);
}

void TstSampling::eraseOverPaintedSamplingIsUndoneExactly()
{
    ShownCanvas shown(QSize(100, 80));
    SampleTool tool(shown.canvas);
    tool.setBrushSize(10);
    shown.canvas->setTool(&tool);
    // A horizontal copy-from stroke, then a vertical never-copy stroke that crosses it at (50,
    // 40); the later stroke wins where they meet.
    drag(shown.canvas, shown.at({QPoint(10, 40), QPoint(90, 40)}));
    tool.setMode(SampleMode::NeverCopy);
    drag(shown.canvas, shown.at({QPoint(50, 10), QPoint(50, 70)}));
    const QImage crossed = *shown.canvas->samplingLayer();
    QCOMPARE(crossed.pixel(50, 40), Never);
    QCOMPARE(crossed.pixel(20, 40), CopyFrom);

    tool.setMode(SampleMode::Erase);
    // A 30-pixel eraser along y 40 reaches about y 25..55. That removes the whole copy-from stroke
    // and the middle of the never-stroke, whose ends near y 10 and y 70 survive.
    tool.setBrushSize(30);
    drag(shown.canvas, shown.at({QPoint(5, 40), QPoint(95, 40)}));
    QCOMPARE(shown.canvas->samplingLayer()->pixel(20, 40), QRgb(0));
    QCOMPARE(shown.canvas->samplingLayer()->pixel(50, 40), QRgb(0));
    // The eraser left only the never-stroke's ends: the rectangle is tight.
    QCOMPARE(shown.canvas->samplingRect(),
             boundsOf(*shown.canvas->samplingLayer(), Never));
    const auto* command =
        dynamic_cast<const SampleCommand*>(shown.stack()->command(shown.stack()->count() - 1));
    // The layer was not empty under the erase, so the command has to keep the pixels that were
    // there before.
    QVERIFY(command && command->keepsPixelsFromBefore());

    shown.stack()->undo();
    COMPARE_LAYERS(*shown.canvas->samplingLayer(), crossed);
    // The rectangle only needs to contain the restored stroke, not fit it exactly.
    QVERIFY(shown.canvas->samplingRect().contains(boundsOf(crossed, CopyFrom)));
}

void TstSampling::maskToolsLeaveTheSamplingAlone()
{
    ShownCanvas shown(QSize(100, 80));
    SampleTool tool(shown.canvas);
    shown.canvas->setTool(&tool);
    drag(shown.canvas, shown.at({QPoint(10, 10), QPoint(40, 10)}));
    const QImage sampling = *shown.canvas->samplingLayer();
    // Setting and clearing the mask each push a command; undo reverts only the clear. The sampling
    // layer must match the painted one throughout.
    shown.canvas->setMask(layerWithRect(QSize(100, 80), QRect(30, 30, 20, 20), Red));
    shown.canvas->clearMask();
    shown.stack()->undo();
    COMPARE_LAYERS(*shown.canvas->samplingLayer(), sampling);
}

void TstSampling::replacingTheLayerIsUndoable()
{
    ShownCanvas shown(QSize(100, 80));
    SampleTool tool(shown.canvas);
    shown.canvas->setTool(&tool);
    drag(shown.canvas, shown.at({QPoint(10, 10), QPoint(40, 10)}));
    const QImage painted = *shown.canvas->samplingLayer();

    // The loaded layer holds a copy-from block with a never-copy corner and one pixel of neither
    // value.
    QImage loaded = layerWithRect(QSize(100, 80), QRect(60, 50, 30, 20), CopyFrom);
    fillRect(loaded, QRect(60, 50, 5, 5), Never);
    loaded.setPixel(0, 79, qRgb(1, 2, 3)); // neither value: dropped
    shown.canvas->setSamplingLayer(loaded);
    QImage expected = loaded;
    expected.setPixel(0, 79, 0);
    COMPARE_LAYERS(*shown.canvas->samplingLayer(), expected);
    // The rectangle bounds only the pixels that survive, so the dropped pixel at (0, 79) does not
    // stretch it.
    QCOMPARE(shown.canvas->samplingRect(), QRect(60, 50, 30, 20));

    // Replacing the layer is itself one step on the stack, so undo brings back the painted stroke.
    shown.stack()->undo();
    COMPARE_LAYERS(*shown.canvas->samplingLayer(), painted);
    shown.stack()->redo();
    COMPARE_LAYERS(*shown.canvas->samplingLayer(), expected);

    // An empty image clears the layer to photo size and leaves no valid rectangle.
    shown.canvas->setSamplingLayer(QImage()); // a mask file without sampling
    COMPARE_LAYERS(*shown.canvas->samplingLayer(), emptyLayer(QSize(100, 80)));
    QVERIFY(!shown.canvas->samplingRect().isValid());
}

void TstSampling::withoutSamplingTheRunTakesTheBand()
{
    ShownCanvas shown(QSize(100, 80));
    shown.canvas->setMask(layerWithRect(QSize(100, 80), QRect(40, 30, 12, 12), Red));
    QRect donorRect;
    // Without sampling, the run's donor rectangle equals the canvas's own band rectangle.
    const QImage donor = shown.canvas->donorForRun(&donorRect);
    QCOMPARE(donorRect, shown.canvas->donorRect());
    // The canvas's own layer, shared: a run without sampling is as before.
    QCOMPARE(donor.constBits(), shown.canvas->donorLayer()->constBits());
}

void TstSampling::samplingDecidesWhereTheFillCopiesFrom_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("strokeRow");
    QTest::addColumn<QRgb>("expected");
    // The hole sits in the green stripe, its band all green.
    QTest::newRow("no sampling: the band") << -1 << 0 << qRgb(30, 200, 30);
    // With a 12-pixel pen, the stroke at row 12 covers about rows 6..18, all red. The stroke at
    // row 78 covers about rows 72..84, all blue.
    QTest::newRow("copy from the red stripe") << int(SampleMode::CopyFrom) << 12
                                              << qRgb(200, 30, 30);
    QTest::newRow("copy from the blue stripe") << int(SampleMode::CopyFrom) << 78
                                               << qRgb(30, 30, 200);
}

void TstSampling::samplingDecidesWhereTheFillCopiesFrom()
{
    QFETCH(int, mode);
    QFETCH(int, strokeRow);
    QFETCH(QRgb, expected);
    ShownCanvas shown(stripedPhoto());
    const QRect hole(50, 40, 20, 10);
    shown.canvas->setMask(layerWithRect(QSize(120, 90), hole, Red));
    SampleTool tool(shown.canvas);
    shown.canvas->setTool(&tool);
    // Only a non-negative mode paints a sampling stroke.
    if (mode >= 0) {
        tool.setMode(static_cast<SampleMode>(mode));
        tool.setBrushSize(12);
        drag(shown.canvas, shown.at({QPoint(10, strokeRow), QPoint(110, strokeRow)}));
    }
    const QImage result = filled(shown.canvas);
    // Every pixel of the hole must take the one expected colour, so no band colour may leak in.
    QCOMPARE(coloursIn(result, hole), QSet<QRgb>{expected});
    // Outside the hole nothing changed.
    QImage outside = result;
    // Blanking the hole in both images lets the comparison check only the pixels outside it.
    fillRect(outside, hole, 0);
    QImage original = shown.canvas->image()->copy();
    fillRect(original, hole, 0);
    COMPARE_LAYERS(outside, original);
}

void TstSampling::anotherPhotoStartsWithoutSampling()
{
    ShownCanvas shown(QSize(100, 80));
    SampleTool tool(shown.canvas);
    shown.canvas->setTool(&tool);
    drag(shown.canvas, shown.at({QPoint(10, 10), QPoint(40, 10)}));
    // Loading a new photo must clear the sampling painted on the old one.
    shown.canvas->setImage(plainImage(QSize(100, 80)));
    COMPARE_LAYERS(*shown.canvas->samplingLayer(), emptyLayer(QSize(100, 80)));
    QVERIFY(!shown.canvas->samplingRect().isValid());
}

QTEST_MAIN(TstSampling)
#include "tst_sampling.moc"
