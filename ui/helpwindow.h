#pragma once

#include <QDialog>

class QTextBrowser;

/**
 * The guide shipped with the program, for when no web browser can show the
 * one on the web: the steps of a batch with their pictures, and the web
 * address as a link. Not modal, so the user can follow it while working;
 * its title is its owner's to give, in the owner's language. GUI thread.
 */
class HelpWindow : public QDialog {
    Q_OBJECT

public:
    explicit HelpWindow(QWidget* parent = nullptr);

    QTextBrowser* browser() const { return browser_; }

private:
    QTextBrowser* browser_;
};
