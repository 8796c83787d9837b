#include "app/interfacelanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

InterfaceLanguage installInterfaceLanguage(const QString& localeName)
{
    InterfaceLanguage installed;
    auto* own = new QTranslator(QCoreApplication::instance());
    if (!own->load(QStringLiteral("tessaly_") + localeName, QStringLiteral(":/translations"))) {
        delete own;
        return installed;
    }
    installed.ownTexts = QCoreApplication::installTranslator(own);

    // The locale's own name first; then the language our catalogue was
    // written in, for a name Qt has no catalogue for ("zh" finds ours, and
    // Qt's by the zh_CN ours is written in).
    const QString folder = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
    auto* qt = new QTranslator(QCoreApplication::instance());
    if (qt->load(QStringLiteral("qtbase_") + localeName, folder)
        || (!own->language().isEmpty() && qt->load(QStringLiteral("qtbase_") + own->language(), folder)))
        installed.qtTexts = QCoreApplication::installTranslator(qt);
    else
        delete qt;
    return installed;
}
