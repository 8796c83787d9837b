#pragma once

#include <QDialog>

class QCheckBox;
class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;
class PlacementBox;
class SliderSpinBox;

/**
 * "Output Settings": where a run writes its results (over the originals,
 * renamed beside them, or into a folder) and the JPEG quality. One instance
 * lives as long as the main window and keeps its values between runs.
 */
class SettingsDlg : public QDialog {
    Q_OBJECT

public:
    explicit SettingsDlg(QWidget* parent);

    /// 0 overwrite, 1 rename beside the source, 2 into the folder. With no
    /// choice selected (a stored value out of range) 1: never overwrite
    /// unasked.
    int destBehaviour() const;
    /// Selects the choice of @p mode; any other value selects none.
    void setDestBehaviour(int mode);
    QString destPath() const;
    void setDestPath(const QString& path);
    int jpegQuality() const;
    void setJpegQuality(int quality);
    /// Whether each fill is blended into its surroundings ("Blend edges").
    bool blendEdges() const;
    void setBlendEdges(bool blend);
    /// Whether JPEG photos keep every block away from the hole as it was
    /// ("Keep the untouched JPEG data"); the quality is for the others.
    bool keepJpegBlocks() const;
    void setKeepJpegBlocks(bool keep);
    /// Whether an original a result replaces goes to the desktop Trash
    /// ("Keep replaced originals in the Trash"); on unless turned off.
    bool keepReplacedOriginals() const;
    void setKeepReplacedOriginals(bool keep);
    /// How many photos a run fills at once ("Parallel jobs"), 1 up to the
    /// processor cores; one fills them one after another.
    int parallelJobs() const;
    void setParallelJobs(int jobs);

    SliderSpinBox* qualityControl;
    QCheckBox* keepJpegChoice;
    /// How the mask is laid on other photos, and the search for the object.
    PlacementBox* placementBox;
    QSpinBox* jobsBox = nullptr;
    QLineEdit* folderEdit;
    QRadioButton* overwriteChoice;
    QRadioButton* renameChoice;
    QRadioButton* folderChoice;
    QCheckBox* blendChoice;
    QCheckBox* keepOriginalsChoice;

public slots:
    void browseClicked();
    void overwriteOriginalClicked();
    void moveModifiedImagesClicked();

private:
    int selectedChoice() const; ///< -1 when none is selected
    void select(int choice);    ///< -1 selects none
};
