/*
 * Shows a RunReport in a dialog. The summary sits in a wrapping label, the detail lines in a
 * read-only box below it, and an OK button accepts the dialog.
 */
#include "ui/runreportdlg.h"

#include "ui/runreport.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

RunReportDlg::RunReportDlg(const RunReport& report, QWidget* parent)
    : QDialog(parent)
    , summaryLabel(new QLabel(report.summary(), this))
    , detailsView(new QPlainTextEdit(this))
    , okButton(new QPushButton(QStringLiteral("OK"), this))
{
    // Shown as plain text, so characters in paths or reasons are not read as markup.
    summaryLabel->setTextFormat(Qt::PlainText);
    summaryLabel->setWordWrap(true);
    const QStringList details = report.details();
    detailsView->setReadOnly(true);
    // A reason can be long (a path, a decoder's words): wrapped, each line
    // reads whole without scrolling sideways.
    detailsView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    detailsView->setPlainText(details.join(QLatin1Char('\n')));
    // When no photo needs a line, only the summary and OK remain.
    detailsView->setVisible(!details.isEmpty());
    detailsView->setMinimumSize(720, 160);
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(summaryLabel);
    layout->addWidget(detailsView, 1);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}
