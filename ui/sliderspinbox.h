#pragma once

#include <QWidget>

class QLabel;
class QSlider;
class QSpinBox;

/**
 * A caption, a horizontal slider and a spin box showing one value. Owners set
 * the caption on `label`, the range on both `slider` and `spinBox`, the value
 * on `slider`, and read it from `slider`.
 */
class SliderSpinBox : public QWidget {
    Q_OBJECT

public:
    explicit SliderSpinBox(QWidget* parent = nullptr);

    QSlider* slider;
    QSpinBox* spinBox;
    QLabel* label;

    /// Sets the range of both the slider and the spin box.
    void setRange(int minimum, int maximum);

signals:
    /// Whenever the value changes, from the slider, the spin box or the owner.
    void valueChanged(int value);
};
