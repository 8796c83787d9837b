/*
 * Builds the About dialog: a bold title with the version and a one-line purpose, web and support
 * links that open in the system browser, and the application icon to the left of the texts, with
 * an OK button below. All of it is set up in the constructor, and the labels and button are public
 * members that the dialog owns as their parent.
 */
#include "ui/aboutdlg.h"

#include "ui/productlinks.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The address is both the anchor's target and its visible text, so %1 appears twice, and the
// address is read as Latin-1.
QString link(const char* address)
{
    return QStringLiteral("<a style=\"color: #307AD3\" href=\"%1\">%1</a>")
        .arg(QString::fromLatin1(address));
}

} // namespace

AboutDlg::AboutDlg(QWidget* parent)
    : QDialog(parent)
    , titleLabel(new QLabel(this))
    , supportLabel(new QLabel(this))
    , webLabel(new QLabel(this))
    , iconLabel(new QLabel(this))
    , okButton(new QPushButton(QStringLiteral("OK"), this))
{
    titleLabel->setText(QStringLiteral("<b>Tessaly %1</b><br>Removes an object from a whole "
                                       "batch of photos at once.")
                            .arg(QStringLiteral(TESSALY_VERSION)));
    supportLabel->setText(QStringLiteral("Support: ") + link(ProductLinks::Support));
    webLabel->setText(QStringLiteral("Web:&nbsp;&nbsp;&nbsp;&nbsp;") + link(ProductLinks::Web));
    // Both link labels need rich text, external links and browser-style interaction, or a click on
    // an anchor would not open the browser.
    for (QLabel* label : {supportLabel, webLabel}) {
        label->setTextFormat(Qt::RichText);
        label->setOpenExternalLinks(true);
        label->setTextInteractionFlags(Qt::TextBrowserInteraction);
    }
    iconLabel->setPixmap(QPixmap(QStringLiteral(":/img/app-icon.png")));
    connect(okButton, &QPushButton::clicked, this, &QDialog::close);

    auto* texts = new QVBoxLayout;
    texts->addWidget(titleLabel);
    texts->addWidget(webLabel);
    texts->addWidget(supportLabel);
    texts->addSpacing(50);
    auto* icon = new QVBoxLayout;
    icon->addWidget(iconLabel);
    auto* top = new QHBoxLayout;
    top->addLayout(icon);
    top->addLayout(texts);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(okButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(bottom);
    // SetFixedSize makes the dialog take its layout's size hint and keeps it from being resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Turns off the context help button that Qt can put in a dialog's title bar.
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
}
