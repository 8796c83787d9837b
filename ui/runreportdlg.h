#pragma once

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class RunReport;

/**
 * Says after a run what became of its photos: the counts above, and below
 * them one line per photo that was not written, in a box that scrolls, so
 * that two hundred failures make one dialog and not two hundred. Lives for
 * one report, like a MessageDlg.
 */
class RunReportDlg : public QDialog {
    Q_OBJECT

public:
    RunReportDlg(const RunReport& report, QWidget* parent);

    QLabel* summaryLabel;
    QPlainTextEdit* detailsView;
    QPushButton* okButton;
};
