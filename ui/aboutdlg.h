#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

/// The About box: name and version, the web and support pages, the icon.
class AboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit AboutDlg(QWidget* parent);

    QLabel* titleLabel;
    QLabel* supportLabel;
    QLabel* webLabel;
    QLabel* iconLabel;
    QPushButton* okButton;
};
