/*
 * Builds the help window. It reads the bundled HTML page from resources, puts the web address in
 * place of its @WEB@ marker, and shows the page in a text browser with a Close button under it.
 */
#include "ui/helpwindow.h"

#include "ui/productlinks.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QTextBrowser>
#include <QVBoxLayout>

HelpWindow::HelpWindow(QWidget* parent)
    : QDialog(parent)
    , browser_(new QTextBrowser(this))
{
    setObjectName(QStringLiteral("helpWindow"));
    // The web address is written once, in ProductLinks; the page names it.
    QFile page(QStringLiteral(":/help/help.html"));
    // If the resource cannot be opened, the browser is given an empty page and the window still
    // opens.
    QString html = page.open(QIODevice::ReadOnly) ? QString::fromUtf8(page.readAll()) : QString();
    html.replace(QLatin1String("@WEB@"), QLatin1String(ProductLinks::Web));
    browser_->setOpenExternalLinks(true);
    browser_->setHtml(html);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    // The Close button emits rejected(), which is wired to close(), so the window is hidden and
    // not destroyed.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    layout->addWidget(buttons);
    resize(720, 640);
}
