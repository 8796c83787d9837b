#include "ui/settingsdlg.h"

#include "ui/placementbox.h"
#include "ui/sliderspinbox.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QStandardPaths>
#include <QThread>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A choice whose press handler alone decides what ends up selected. A click
// (the mouse's release, Space's release, or an arrow key moving through the
// group) would otherwise check the button after its handler ran, undoing an
// answered "No" or a cancelled folder chooser.
class ChoiceDecidedOnPress : public QRadioButton {
public:
    using QRadioButton::QRadioButton;

protected:
    void nextCheckState() override {}
};

} // namespace

SettingsDlg::SettingsDlg(QWidget* parent)
    : QDialog(parent)
    , qualityControl(new SliderSpinBox)
    , keepJpegChoice(new QCheckBox(tr("Keep the untouched JPEG data")))
    , placementBox(new PlacementBox)
    , folderEdit(new QLineEdit)
    , overwriteChoice(new ChoiceDecidedOnPress(tr("Overwrite original images")))
    , renameChoice(new QRadioButton(tr("Rename modified images and place them in the source folder")))
    , folderChoice(new ChoiceDecidedOnPress(tr("Place modified images in the following folder")))
    , blendChoice(new QCheckBox(tr("Blend edges")))
    , keepOriginalsChoice(new QCheckBox(tr("Keep replaced originals in the Trash")))
{
    keepOriginalsChoice->setChecked(true);
    connect(overwriteChoice, &QRadioButton::pressed, this, &SettingsDlg::overwriteOriginalClicked);
    connect(folderChoice, &QRadioButton::pressed, this, &SettingsDlg::moveModifiedImagesClicked);

    auto* choices = new QVBoxLayout;
    choices->addWidget(overwriteChoice);
    // Belongs to overwriting: set in under its choice, as the folder is.
    auto* keepRow = new QHBoxLayout;
    keepRow->addSpacing(50);
    keepRow->addWidget(keepOriginalsChoice);
    choices->addLayout(keepRow);
    choices->addWidget(renameChoice);
    choices->addWidget(folderChoice);
    choices->addStretch(1);

    auto* browse = new QPushButton(tr("Browse"));
    connect(browse, &QPushButton::clicked, this, &SettingsDlg::browseClicked);
    auto* folderRow = new QHBoxLayout;
    folderRow->addSpacing(50);
    folderRow->addWidget(folderEdit);
    folderRow->addWidget(browse);
    choices->addLayout(folderRow);

    qualityControl->setRange(10, 100);
    qualityControl->slider->setValue(80);
    qualityControl->label->setText(tr("Jpeg Quality"));
    choices->addWidget(qualityControl);
    // Off unless asked: the fill's pixels then stay exactly as copied.
    choices->addWidget(blendChoice);
    choices->addWidget(keepJpegChoice);
    // More than the processor cores would add their photos' memory, not speed.
    jobsBox = new QSpinBox;
    jobsBox->setRange(1, std::max(1, QThread::idealThreadCount()));
    auto* jobsLabel = new QLabel(tr("Parallel jobs"));
    jobsLabel->setBuddy(jobsBox);
    auto* jobsRow = new QHBoxLayout;
    jobsRow->addWidget(jobsLabel);
    jobsRow->addWidget(jobsBox);
    jobsRow->addStretch();
    choices->addLayout(jobsRow);

    choices->addWidget(placementBox);

    auto* group = new QGroupBox;
    group->setLayout(choices);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    buttons->button(QDialogButtonBox::Cancel)->setText(tr("Cancel"));

    auto* layout = new QVBoxLayout(this);
    auto* groupRow = new QHBoxLayout;
    groupRow->addWidget(group);
    auto* buttonRow = new QHBoxLayout;
    buttonRow->addWidget(buttons);
    layout->addLayout(groupRow);
    layout->addLayout(buttonRow);

    setWindowTitle(tr("Output Settings"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int SettingsDlg::selectedChoice() const
{
    if (overwriteChoice->isChecked())
        return 0;
    if (renameChoice->isChecked())
        return 1;
    if (folderChoice->isChecked())
        return 2;
    return -1;
}

void SettingsDlg::select(int choice)
{
    QRadioButton* buttons[] = {overwriteChoice, renameChoice, folderChoice};
    if (choice >= 0 && choice <= 2) {
        buttons[choice]->setChecked(true);
        return;
    }
    // Radio buttons of one group never uncheck themselves: allow it briefly.
    for (QRadioButton* button : buttons) {
        button->setAutoExclusive(false);
        button->setChecked(false);
        button->setAutoExclusive(true);
    }
}

int SettingsDlg::destBehaviour() const
{
    const int choice = selectedChoice();
    return choice < 0 ? 1 : choice;
}

void SettingsDlg::setDestBehaviour(int mode)
{
    // A stored value out of range selects nothing, also over a choice made
    // in a dialog that was then cancelled: the dialog shows what is stored.
    select(mode >= 0 && mode <= 2 ? mode : -1);
}

QString SettingsDlg::destPath() const
{
    return folderEdit->text();
}

void SettingsDlg::setDestPath(const QString& path)
{
    folderEdit->setText(path);
}

int SettingsDlg::jpegQuality() const
{
    return qualityControl->slider->value();
}

void SettingsDlg::setJpegQuality(int quality)
{
    qualityControl->slider->setValue(quality);
}

bool SettingsDlg::keepJpegBlocks() const
{
    return keepJpegChoice->isChecked();
}

void SettingsDlg::setKeepJpegBlocks(bool keep)
{
    keepJpegChoice->setChecked(keep);
}

bool SettingsDlg::keepReplacedOriginals() const
{
    return keepOriginalsChoice->isChecked();
}

void SettingsDlg::setKeepReplacedOriginals(bool keep)
{
    keepOriginalsChoice->setChecked(keep);
}

void SettingsDlg::browseClicked()
{
    const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    folderEdit->setText(QFileDialog::getExistingDirectory(
        this, tr("Browse for folder"), pictures.value(0),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks));
}

void SettingsDlg::overwriteOriginalClicked()
{
    if (overwriteChoice->isChecked())
        return;
    const int previous = selectedChoice();
    // "No" is the default: Enter must never overwrite.
    const int answer = QMessageBox::warning(
        this, QStringLiteral("Tessaly"),
        tr("If you select this option,\nyour original files will be unrecoverably "
           "overwritten.\nWould you like to continue?"),
        tr("Yes"), tr("No"), QString(), 1, 1);
    select(answer == 0 ? 0 : previous);
}

void SettingsDlg::moveModifiedImagesClicked()
{
    const int previous = selectedChoice();
    if (folderEdit->text().isEmpty())
        browseClicked();
    select(folderEdit->text().isEmpty() ? previous : 2);
}

bool SettingsDlg::blendEdges() const
{
    return blendChoice->isChecked();
}

void SettingsDlg::setBlendEdges(bool blend)
{
    blendChoice->setChecked(blend);
}

int SettingsDlg::parallelJobs() const
{
    return jobsBox->value();
}

void SettingsDlg::setParallelJobs(int jobs)
{
    jobsBox->setValue(jobs); // the box keeps it within its range
}
