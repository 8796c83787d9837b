/*
 * Builds the message box from a label over a button box. exec() ends with the role of the clicked
 * button, not Accepted or Rejected, so callers compare its result with QDialogButtonBox roles.
 */
#include "ui/messagedlg.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

MessageDlg::MessageDlg(QWidget* parent)
    : QDialog(parent)
    , textLabel(new QLabel(this))
    , buttonBox(new QDialogButtonBox(Qt::Horizontal, this))
{
    connect(buttonBox, &QDialogButtonBox::clicked, this, &MessageDlg::clicked);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(textLabel);
    layout->addSpacing(10);
    layout->addWidget(buttonBox);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}

QPushButton* MessageDlg::addButton(const QString& text, int role)
{
    return buttonBox->addButton(text, static_cast<QDialogButtonBox::ButtonRole>(role));
}

void MessageDlg::clicked(QAbstractButton* button)
{
    // The role becomes the dialog's result: a button added with YesRole makes exec() return 5, one
    // with AcceptRole 0.
    done(static_cast<int>(buttonBox->buttonRole(button)));
}

void MessageDlg::inform(QWidget* parent, const QString& text)
{
    MessageDlg dialog(parent);
    dialog.textLabel->setText(text);
    dialog.addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    dialog.exec();
}

QString MessageDlg::cannotReadText(const QString& path, const QString& why)
{
    QString text = QCoreApplication::translate("MainWindow", "Cannot read file %1.").arg(path);
    // An empty reason adds no second line, so the text is then just the file line.
    if (!why.isEmpty())
        text += QLatin1Char('\n') + why;
    return text;
}
