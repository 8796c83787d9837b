#pragma once

#include <QDialog>

class QAbstractButton;
class QDialogButtonBox;
class QLabel;
class QPushButton;

/**
 * The program's message box: a text above a row of buttons whose captions the
 * caller chooses. exec() returns the role of the button pressed, numbered as
 * QDialogButtonBox::ButtonRole (accept 0, reject 1, ... yes 5, no 6); Escape
 * returns 0.
 */
class MessageDlg : public QDialog {
    Q_OBJECT

public:
    explicit MessageDlg(QWidget* parent);

    QPushButton* addButton(const QString& text, int role);

    QLabel* textLabel;
    QDialogButtonBox* buttonBox;

private slots:
    void clicked(QAbstractButton* button);
};
