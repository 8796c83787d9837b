// Shared fixtures of the canvas suites: layers built in code, mouse input
// through the window system, and a tool that only records what reaches it.
#pragma once

// Mouse events go through the window system as on a desktop: moves then
// carry the held buttons and the modifiers, a press goes to the widget under
// the pointer and the moves after it to the same widget.
#define QTEST_QPA_MOUSE_HANDLING

#include "canvas/abstracttool.h"
#include "canvas/maskchangecommand.h"
#include "canvas/scribblearea.h"
#include "engine/pixels.h"

#include <QMouseEvent>
#include <QUndoStack>
#include <QVector>
#include <QtTest>

namespace canvastest {

constexpr QRgb Red = tessaly::MaskValue;
constexpr QRgb Green = tessaly::DonorValue;

/// An empty layer (every word 0) of @p size.
inline QImage emptyLayer(const QSize& size)
{
    QImage layer(size, QImage::Format_ARGB32);
    layer.fill(0);
    return layer;
}

/// Sets every pixel of @p rect (inclusive corners, clipped) to @p value.
inline void fillRect(QImage& layer, const QRect& rect, QRgb value)
{
    const QRect r = rect & layer.rect();
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            layer.setPixel(x, y, value);
}

inline QImage layerWithRect(const QSize& size, const QRect& rect, QRgb value)
{
    QImage layer = emptyLayer(size);
    fillRect(layer, rect, value);
    return layer;
}

/// The bounding rectangle of the pixels of @p layer that equal @p value.
inline QRect boundsOf(const QImage& layer, QRgb value)
{
    QRect bounds;
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            if (layer.pixel(x, y) == value)
                bounds |= QRect(x, y, 1, 1);
    return bounds;
}

/// Empty when both layers hold the same words; otherwise where they differ.
inline QString differences(const QImage& actual, const QImage& expected)
{
    if (actual.size() != expected.size())
        return QStringLiteral("sizes differ");
    int count = 0;
    QString first;
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.pixel(x, y) == expected.pixel(x, y))
                continue;
            if (count++ == 0)
                first = QStringLiteral("(%1, %2) is %3, expected %4")
                            .arg(x).arg(y)
                            .arg(actual.pixel(x, y), 8, 16, QLatin1Char('0'))
                            .arg(expected.pixel(x, y), 8, 16, QLatin1Char('0'));
        }
    }
    return count == 0 ? QString() : QStringLiteral("%1 pixels differ, first %2").arg(count).arg(first);
}

#define COMPARE_LAYERS(actual, expected)                                             \
    do {                                                                             \
        const QString diff_ = canvastest::differences((actual), (expected));         \
        QVERIFY2(diff_.isEmpty(), qPrintable(diff_));                                \
    } while (false)

/// A photograph of one colour, as the canvas is given it: 32 bits a pixel.
inline QImage* plainImage(const QSize& size, QRgb colour = qRgb(128, 128, 128))
{
    auto* image = new QImage(size, QImage::Format_RGB32);
    image->fill(colour);
    return image;
}

/**
 * Presses @p button at the first point of @p path (widget coordinates),
 * moves through the others and releases at the last one, all with
 * @p modifiers. QTest takes the point (0, 0) for the widget's centre: paths
 * avoid it.
 */
inline void drag(QWidget* widget, const QVector<QPoint>& path,
                 Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::mousePress(widget, button, modifiers, path.first());
    for (int i = 1; i < path.size(); ++i)
        QTest::mouseEvent(QTest::MouseMove, widget, Qt::NoButton, modifiers, path.at(i));
    QTest::mouseRelease(widget, button, modifiers, path.last());
}

/**
 * A shown canvas, a child of its window as in the program. The window is the
 * zoomed image's size unless given smaller; either way the image starts at
 * the canvas's origin, and image point p shows at about zoom * p.
 */
struct ShownCanvas {
    QWidget window;
    ScribbleArea* canvas = new ScribbleArea(&window);

    explicit ShownCanvas(QImage* image, float zoom = 1.0f, QSize windowSize = QSize())
    {
        if (!windowSize.isValid())
            windowSize = QSize(static_cast<int>(static_cast<float>(image->width()) * zoom),
                               static_cast<int>(static_cast<float>(image->height()) * zoom));
        window.resize(windowSize);
        canvas->setImage(image);
        canvas->setZoomFactor(zoom); // the canvas takes the window's size, or more
        window.show();
    }
    explicit ShownCanvas(const QSize& imageSize, float zoom = 1.0f, QSize windowSize = QSize())
        : ShownCanvas(plainImage(imageSize), zoom, windowSize)
    {
    }
    ~ShownCanvas() { canvas->setTool(nullptr); }

    QImage mask() const { return *canvas->maskLayer(); }
    QImage donor() const { return *canvas->donorLayer(); }
    QUndoStack* stack() const { return canvas->undoStack(); }
    const MaskChangeCommand* lastCommand() const
    {
        return dynamic_cast<const MaskChangeCommand*>(stack()->command(stack()->count() - 1));
    }
    void setWholeMask()
    {
        canvas->setMask(layerWithRect(canvas->image()->size(), canvas->image()->rect(), Red));
    }

    // Image points to the widget points that show them.
    QPoint at(const QPoint& imagePoint) const { return canvas->imageToWidget(imagePoint); }
    QVector<QPoint> at(const QVector<QPoint>& imagePoints) const
    {
        QVector<QPoint> widgetPoints;
        for (const QPoint& p : imagePoints)
            widgetPoints << at(p);
        return widgetPoints;
    }
    void click(const QPoint& imagePoint, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(canvas, button, Qt::NoModifier, at(imagePoint));
    }
};

/// A tool that counts what the canvas hands it and shows the cross cursor.
class RecordingTool : public AbstractTool {
public:
    using AbstractTool::AbstractTool;

    void mousePressEvent(QMouseEvent* event) override
    {
        ++presses;
        lastButton = event->button();
    }
    void mouseMoveEvent(QMouseEvent*) override { ++moves; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void paint(QPainter*) override {}
    void keyPressEvent(QKeyEvent*) override { ++keys; }
    void updateCursor() override { canvas->setCursor(Qt::CrossCursor); }

    int mouseEvents() const { return presses + moves + releases; }

    int presses = 0;
    int moves = 0;
    int releases = 0;
    int keys = 0;
    Qt::MouseButton lastButton = Qt::NoButton;
};

} // namespace canvastest
