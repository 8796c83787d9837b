/*
 * Keeps a slider and a spin box on one value: a slider change is sent out as this widget's
 * valueChanged and set on the spin box, and a spin box change is set back on the slider. The round
 * trip ends because setting the value a control already holds emits nothing.
 */
#include "ui/sliderspinbox.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>

SliderSpinBox::SliderSpinBox(QWidget* parent)
    : QWidget(parent)
    , slider(new QSlider(Qt::Horizontal, this))
    , spinBox(new QSpinBox(this))
    , label(new QLabel(this))
{
    // A plain QWidget subclass paints its style-sheet background only with this.
    setAttribute(Qt::WA_StyledBackground);
    label->setWordWrap(true);
    // The spin box takes the slider's default range, so both accept the same values before any
    // setRange call.
    spinBox->setRange(slider->minimum(), slider->maximum());

    connect(slider, &QSlider::valueChanged, this, &SliderSpinBox::valueChanged);
    connect(slider, &QSlider::valueChanged, spinBox, &QSpinBox::setValue);
    connect(spinBox, QOverload<int>::of(&QSpinBox::valueChanged), slider, &QSlider::setValue);

    auto* layout = new QHBoxLayout(this);
    layout->addWidget(label);
    auto* row = new QHBoxLayout;
    row->addWidget(slider);
    row->addWidget(spinBox);
    layout->addLayout(row);
    QMargins margins = layout->contentsMargins();
    margins.setTop(0);
    margins.setBottom(0);
    layout->setContentsMargins(margins);
}

void SliderSpinBox::setRange(int minimum, int maximum)
{
    slider->setRange(minimum, maximum);
    spinBox->setRange(minimum, maximum);
}
