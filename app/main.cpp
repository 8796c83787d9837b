// Tessaly: removes an unwanted object from a whole batch of photos at once.
#include "app/interfacelanguage.h"
#include "app/settingskeys.h"
#include "ui/mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QSettings>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(AppIdentity::Name);
    QCoreApplication::setOrganizationName(AppIdentity::Organisation);
    QCoreApplication::setApplicationVersion(QStringLiteral(TESSALY_VERSION));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/img/app-icon.png")));
    // The desktop entry's name, so that the desktop shows the windows under
    // the installed entry and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(TESSALY_APP_ID));

    QSettings settings;
    const QString locale =
        settings.value(SettingsKeys::Group + QLatin1Char('/') + SettingsKeys::Locale,
                       QLocale::system().name())
            .toString();
    installInterfaceLanguage(locale);

    auto* window = new MainWindow; // deletes itself when closed

    QFile styleSheet(QStringLiteral(":/style.css"));
    if (styleSheet.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = styleSheet.readAll();
        const int end = bytes.indexOf('\0');
        app.setStyleSheet(QString::fromUtf8(end < 0 ? bytes : bytes.left(end)));
    }
    window->showMaximized();

    // Files and folders named on the command line ("Open with") are added as
    // a drop onto the window would add them.
    QStringList paths = QCoreApplication::arguments();
    paths.removeFirst();
    if (!paths.isEmpty())
        window->addPaths(paths);

    return app.exec();
}
