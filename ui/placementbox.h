#pragma once

#include <QGroupBox>
#include <QString>

class QCheckBox;
class QComboBox;
class QSpinBox;

/**
 * The part of "Output Settings" that says how the mask is laid on photos
 * other than the one it was painted on: the placement, "Find the object
 * within N pixels" (0: off) and whether a photo where the object is not found
 * is filled where the mask lies. Its texts are the dialog's (SettingsDlg).
 * GUI thread; owned by the dialog.
 */
class PlacementBox : public QGroupBox {
    Q_OBJECT

public:
    explicit PlacementBox(QWidget* parent = nullptr);

    /// The placement as MaskPlacement::name() writes it ("same", "camera",
    /// "corner:top-left", ..., "scale").
    QString placementName() const;
    /// Selects the placement @p name names; "same" for any other text.
    void setPlacementName(const QString& name);
    int locateRadius() const;
    void setLocateRadius(int pixels);
    bool fillWhenNotFound() const;
    void setFillWhenNotFound(bool fill);

    QComboBox* placementChoice;
    QSpinBox* radiusBox;
    QCheckBox* fillChoice;
};
