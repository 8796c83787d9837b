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

    /// Shows @p text with one "OK" button and waits for it.
    static void inform(QWidget* parent, const QString& text);
    /// Which file cannot be read and, on a line of its own, why (the
    /// window's text, translated in its context).
    static QString cannotReadText(const QString& path, const QString& why);

    QLabel* textLabel;
    QDialogButtonBox* buttonBox;

private slots:
    void clicked(QAbstractButton* button);
};
