/*
 * Fills the group box with three widgets: a placement combo whose items carry the stored name as
 * data, a radius spin box whose 0 reads "Off", and a fill check box. The getters and setters read
 * and write these widgets directly. All texts are translated in the settings dialog's context, so
 * they share its catalogue.
 */
#include "ui/placementbox.h"

#include "app/maskplacement.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QSpinBox>

#include <algorithm>
#include <utility>

namespace {

// The dialog's catalogue, not PlacementBox's own: these are its texts.
QString dialogText(const char* text)
{
    return QCoreApplication::translate("SettingsDlg", text);
}

} // namespace

PlacementBox::PlacementBox(QWidget* parent)
    : QGroupBox(dialogText("Other photos"), parent)
    , placementChoice(new QComboBox)
    , radiusBox(new QSpinBox)
    , fillChoice(new QCheckBox(dialogText("Fill photos where the object is not found")))
{
    // Each entry keeps the name the settings store and the command line use.
    const std::pair<const char*, const char*> placements[] = {
        {QT_TRANSLATE_NOOP("SettingsDlg", "Same size only"), "same"},
        {QT_TRANSLATE_NOOP("SettingsDlg", "Turned with the camera"), "camera"},
        {QT_TRANSLATE_NOOP("SettingsDlg", "Same distance to the top-left corner"),
         "corner:top-left"},
        {QT_TRANSLATE_NOOP("SettingsDlg", "Same distance to the top-right corner"),
         "corner:top-right"},
        {QT_TRANSLATE_NOOP("SettingsDlg", "Same distance to the bottom-left corner"),
         "corner:bottom-left"},
        {QT_TRANSLATE_NOOP("SettingsDlg", "Same distance to the bottom-right corner"),
         "corner:bottom-right"},
        {QT_TRANSLATE_NOOP("SettingsDlg", "Same distance to the centre"), "corner:centre"},
        {QT_TRANSLATE_NOOP("SettingsDlg", "Scaled to the photo"), "scale"},
    };
    // Each item's data is the Latin-1 name; placementName() returns it and setPlacementName()
    // finds items by it, while the shown text may be translated.
    for (const auto& [text, name] : placements)
        placementChoice->addItem(dialogText(text), QString::fromLatin1(name));
    // 0 is off: the mask stays where it is placed.
    radiusBox->setRange(0, 500);
    // The special text replaces the minimum, so 0 shows as "Off" rather than as a number.
    radiusBox->setSpecialValueText(dialogText("Off"));

    auto* form = new QFormLayout(this);
    form->addRow(dialogText("Placement"), placementChoice);
    form->addRow(dialogText("Find the object within N pixels"), radiusBox);
    form->addRow(fillChoice);
}

QString PlacementBox::placementName() const
{
    return placementChoice->currentData().toString();
}

void PlacementBox::setPlacementName(const QString& name)
{
    tessaly::MaskPlacement placement;
    // The text is parsed and written back through name(), and that form is what is matched against
    // the items' data.
    tessaly::MaskPlacement::parse(name, &placement);
    const int index = placementChoice->findData(placement.name());
    // An unmatched name makes findData() return -1; std::max turns it into index 0, the first
    // entry, "Same size only".
    placementChoice->setCurrentIndex(std::max(index, 0));
}

int PlacementBox::locateRadius() const
{
    return radiusBox->value();
}

void PlacementBox::setLocateRadius(int pixels)
{
    // The spin box clamps to its 0..500 range, so 800 is held as 500.
    radiusBox->setValue(pixels);
}

bool PlacementBox::fillWhenNotFound() const
{
    return fillChoice->isChecked();
}

void PlacementBox::setFillWhenNotFound(bool fill)
{
    fillChoice->setChecked(fill);
}
