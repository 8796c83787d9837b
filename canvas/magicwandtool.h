#pragma once

#include "canvas/abstracttool.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QVector>

#include <vector>

class MaskChangeCommand2;

/**
 * Selects the 4-connected area around the clicked pixel whose colours lie
 * within the tolerance of the clicked pixel's (the largest difference of red,
 * green and blue), widened by two pixels on every side.
 */
class MagicWandTool : public AbstractTool {
    Q_OBJECT

public:
    static constexpr int DefaultTolerance = 32;

    explicit MagicWandTool(ScribbleArea* canvas);
    ~MagicWandTool() override;

    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paint(QPainter* painter) override;
    void updateCursor() override;

    int tolerance() const { return tolerance_; }

public slots:
    void setTolerance(int tolerance);

private:
    struct Span {
        int left;
        int right;
        int y;
    };

    void scanSpan(int x, int y);
    bool testPixel(int x, int y);

    MaskChangeCommand2* command = nullptr; ///< owned until pushed
    QRect fillRect;
    QRgb seedColour = 0;
    QPoint seed;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> visited;
    QImage* targetLayer = nullptr;
    const QImage* image = nullptr;
    int tolerance_ = DefaultTolerance;
    QVector<Span> spans;
    QRgb paintValue = 0;
};
