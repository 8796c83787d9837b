// The interface language at start-up: Tessaly's own catalogue and, with it,
// Qt's, so that the standard buttons and the file dialog speak the language
// of the window around them.
#include "app/interfacelanguage.h"

#include <QtTest>
#include <QtWidgets>

namespace {

// What Qt's own catalogue for @p localeName says for @p text, read from the
// catalogue directly; empty when there is none.
QString qtCatalogue(const QString& localeName, const char* context, const char* text)
{
    QTranslator translator;
    if (!translator.load(QStringLiteral("qtbase_") + localeName,
                         QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
        return {};
    return translator.translate(context, text);
}

} // namespace

class TstInterfaceLanguage : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        // Each case starts from an English application.
        const auto translators = QCoreApplication::instance()->findChildren<QTranslator*>();
        for (QTranslator* translator : translators) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    }

    void qtTextsFollowTheInterface_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<bool>("translated");
        QTest::newRow("German") << "de_DE" << true;
        QTest::newRow("Japanese") << "ja_JP" << true;
        QTest::newRow("Dutch") << "nl_NL" << true;
        QTest::newRow("Russian") << "ru_RU" << true;
        QTest::newRow("Chinese") << "zh_CN" << true;
        QTest::newRow("German, language only") << "de" << true;
        // Qt names its Chinese catalogues by country: ours, in zh_CN, is
        // found by the language alone, and Qt's by the language ours is in.
        QTest::newRow("Chinese, language only") << "zh" << true;
        // No catalogue of ours: the whole interface stays English, Qt's
        // dialogs too, though Qt has French texts.
        QTest::newRow("French") << "fr_FR" << false;
        QTest::newRow("English") << "en_US" << false;
    }

    void qtTextsFollowTheInterface()
    {
        QFETCH(QString, locale);
        QFETCH(bool, translated);

        const InterfaceLanguage installed = installInterfaceLanguage(locale);
        QCOMPARE(installed.ownTexts, translated);
        QCOMPARE(installed.qtTexts, translated);

        // Tessaly's own texts.
        const QString ready = QCoreApplication::translate("MainWindow", "Ready");
        QCOMPARE(ready != QLatin1String("Ready"), translated);

        // A standard button, as every message and settings dialog has.
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        const QString cancel = buttons.button(QDialogButtonBox::Cancel)->text();
        // Qt's file dialog (the desktop here has no native one).
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        const auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
        QVERIFY(lookIn);

        if (translated) {
            const QString qtLocale = locale == QLatin1String("zh") ? QStringLiteral("zh_CN") : locale;
            const QString expected = qtCatalogue(qtLocale, "QPlatformTheme", "Cancel");
            QVERIFY2(!expected.isEmpty(), "Qt's own catalogues are not installed");
            QCOMPARE(cancel, expected);
            QCOMPARE(lookIn->text(), qtCatalogue(qtLocale, "QFileDialog", "Look in:"));
            QVERIFY(cancel != QLatin1String("Cancel"));
            QVERIFY(lookIn->text() != QLatin1String("Look in:"));
        } else {
            QCOMPARE(cancel, QStringLiteral("Cancel"));
            QCOMPARE(lookIn->text(), QStringLiteral("Look in:"));
        }
    }
};

QTEST_MAIN(TstInterfaceLanguage)
#include "tst_interfacelanguage.moc"
