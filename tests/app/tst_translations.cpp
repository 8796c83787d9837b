// The translation catalogues: every text of the main window, the output
// settings dialog and the batch run's reasons is translated, keeps its
// placeholders, and each of the five languages has its catalogue.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QtTest>

#include <algorithm>

namespace {

// BatchRun: the reasons a run gives for each photo, which the window shows.
const QStringList CheckedContexts = {QStringLiteral("MainWindow"), QStringLiteral("SettingsDlg"),
                                     QStringLiteral("BatchRun"), QStringLiteral("ImageList")};

// What one catalogue says about the texts of the checked contexts.
struct Catalogue {
    QString language;       // the language attribute of <TS>
    QStringList problems;   // one line per faulty message, or for malformed XML
    QSet<QString> sources;  // "context|source" of every message checked
};

// The argument numbers a text refers to, sorted, so "%1 of %2" and
// "%2 中的 %1" agree while a lost or renumbered placeholder does not.
QList<int> placeholders(const QString& text)
{
    // Matches %1 to %99 with an optional L, capturing at most two digits, so %100 counts as 10; %n
    // has no digit and is never compared. Sorting makes "%1 of %2" and "%2 中的第 %1 个" both give [1,
    // 2], while "%1: %1" gives [1, 1] against the source's [1].
    static const QRegularExpression argument(QStringLiteral("%L?([1-9][0-9]?)"));
    QList<int> numbers;
    for (auto it = argument.globalMatch(text); it.hasNext();)
        numbers << it.next().captured(1).toInt();
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

// Reads the <translation> the reader stands on: its text, or for a numerus
// message its forms; "type" is the translation's state attribute.
QStringList readTranslation(QXmlStreamReader& xml, QString& type)
{
    // The attributes belong to the start element, so they must be read before the reader moves on.
    type = xml.attributes().value(QLatin1String("type")).toString();
    QStringList forms;
    QString text;
    // Stops only at the end of translation itself; the end of each numerusform is consumed by
    // readElementText inside the loop.
    while (xml.readNext() != QXmlStreamReader::EndElement
           || xml.name() != QLatin1String("translation")) {
        // On malformed or truncated XML it returns what it has gathered; the reader keeps the
        // error, and readCatalogue reports it.
        if (xml.atEnd())
            return forms;
        if (xml.isStartElement() && xml.name() == QLatin1String("numerusform"))
            forms << xml.readElementText(QXmlStreamReader::IncludeChildElements);
        else if (xml.isCharacters())
            text += xml.text();
    }
    // A plain message gives one form; an empty translation gives a single empty form, which
    // checkMessage counts as missing.
    if (forms.isEmpty())
        forms << text;
    return forms;
}

// Reads the whole message even for contexts that are not checked, so the reader is left after the
// message's end tag before the context is tested.
void checkMessage(QXmlStreamReader& xml, const QString& context, Catalogue& result)
{
    QString source;
    QString type;
    QStringList forms;
    bool hasTranslation = false;
    while (xml.readNextStartElement()) {
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            hasTranslation = true;
            forms = readTranslation(xml, type);
        } else {
            xml.skipCurrentElement();
        }
    }
    if (!CheckedContexts.contains(context))
        return;

    // Recorded before any fault is found, so the coverage comparison does not depend on whether
    // the texts are faulty.
    result.sources.insert(context + QLatin1Char('|') + source);
    QStringList faults;
    // Missing if there is no translation element or any form is empty, as with a second numerus
    // form left blank.
    const bool empty = !hasTranslation
        || std::any_of(forms.cbegin(), forms.cend(), [](const QString& f) { return f.isEmpty(); });
    if (empty)
        faults << QStringLiteral("no translation");
    // Any state attribute is a fault: unfinished, vanished and obsolete all count.
    if (!type.isEmpty())
        faults << QStringLiteral("marked ") + type;
    for (const QString& form : forms) {
        // An empty form skips the placeholder check, since it is already reported as having no
        // translation.
        if (!form.isEmpty() && placeholders(form) != placeholders(source))
            faults << QStringLiteral("placeholders differ in \"%1\"").arg(form);
    }
    if (!faults.isEmpty())
        result.problems << QStringLiteral("%1 \"%2\": %3")
                               .arg(context, source, faults.join(QStringLiteral(", ")));
}

Catalogue readCatalogue(QIODevice* device)
{
    Catalogue result;
    QXmlStreamReader xml(device);
    // The root must be TS; if the reader already failed, its own error is kept rather than
    // replaced.
    if (xml.readNextStartElement() && xml.name() == QLatin1String("TS")) {
        result.language = xml.attributes().value(QLatin1String("language")).toString();
        while (xml.readNextStartElement()) {
            if (xml.name() != QLatin1String("context")) {
                xml.skipCurrentElement();
                continue;
            }
            // lupdate writes the context's <name> before its messages.
            QString context;
            // A message that comes before its context's name gets an empty context and so is not
            // checked.
            while (xml.readNextStartElement()) {
                if (xml.name() == QLatin1String("name"))
                    context = xml.readElementText();
                else if (xml.name() == QLatin1String("message"))
                    checkMessage(xml, context, result);
                else
                    xml.skipCurrentElement();
            }
        }
    } else if (!xml.hasError()) {
        xml.raiseError(QStringLiteral("the root element is not <TS>"));
    }
    // Errors raised while reading a message, such as a mismatched end tag, end all reading and
    // show up here as one problem line.
    if (xml.hasError()) {
        result.problems << QStringLiteral("XML error at line %1: %2")
                               .arg(xml.lineNumber())
                               .arg(xml.errorString());
    }
    return result;
}

Catalogue readCatalogue(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        // A catalogue that cannot be opened has no language and no sources, so every test that
        // reads it fails.
        Catalogue missing;
        missing.problems << QStringLiteral("cannot open %1: %2").arg(path, file.errorString());
        return missing;
    }
    return readCatalogue(&file);
}

QString translationsDir()
{
    // TESSALY_TRANSLATIONS is a macro that must expand to a string literal path.
    return QStringLiteral(TESSALY_TRANSLATIONS);
}

QStringList catalogueFiles()
{
    // Only files ending in .ts, sorted by name, so the order of test rows is stable.
    return QDir(translationsDir()).entryList({QStringLiteral("*.ts")}, QDir::Files, QDir::Name);
}

} // namespace

class TstTranslations : public QObject {
    Q_OBJECT

private slots:
    // The checker itself, on one message in a catalogue built here.
    void findsFaultyMessages_data()
    {
        QTest::addColumn<QString>("context");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("faulty");

        const QString mw = QStringLiteral("MainWindow");
        QTest::newRow("translated")
            << mw << "<source>Cannot read file %1.</source><translation>Datei %1 unlesbar.</translation>"
            << false;
        // The source's placeholders are [1, 2] and so are the reordered translation's, so this is
        // not a fault.
        QTest::newRow("placeholders reordered")
            << mw << "<source>Processing File %1 of %2</source><translation>%2 中的第 %1 个</translation>"
            << false;
        // The reader decodes &apos; and keeps the line breaks; neither text has placeholders.
        QTest::newRow("line breaks and entities")
            << QStringLiteral("SettingsDlg")
            << "<source>Show the application&apos;s\nHelp</source><translation>Hilfe\nzeigen</translation>"
            << false;
        QTest::newRow("empty")
            << mw << "<source>Ready</source><translation></translation>" << true;
        QTest::newRow("no translation element") << mw << "<source>Ready</source>" << true;
        QTest::newRow("unfinished")
            << mw << "<source>Ready</source><translation type=\"unfinished\">Bereit</translation>" << true;
        QTest::newRow("vanished")
            << mw << "<source>Ready</source><translation type=\"vanished\">Bereit</translation>" << true;
        QTest::newRow("obsolete")
            << mw << "<source>Ready</source><translation type=\"obsolete\">Bereit</translation>" << true;
        QTest::newRow("placeholder lost")
            << mw << "<source>Processing File %1 of %2</source><translation>Datei %1</translation>"
            << true;
        QTest::newRow("placeholder renumbered")
            << mw << "<source>Cannot write file %1.</source><translation>Datei %2 fehlt.</translation>"
            << true;
        // The translation gives [1, 1] against the source's [1], so repeating a placeholder is a
        // fault.
        QTest::newRow("placeholder doubled")
            << mw << "<source>Cannot write file %1.</source><translation>%1: %1</translation>" << true;
        QTest::newRow("numerus form empty")
            << mw
            << "<source>%n file(s)</source><translation><numerusform>%n Datei</numerusform>"
               "<numerusform></numerusform></translation>"
            << true;
        // The mismatched end tag makes the reader fail, which readCatalogue turns into a problem
        // line.
        QTest::newRow("malformed XML")
            << mw << "<source>Ready</source><translation>Bereit</translatio>" << true;
        // An empty translation outside the checked contexts yields no problem.
        QTest::newRow("other context is not checked")
            << QStringLiteral("QObject") << "<source>Ready</source><translation></translation>" << false;
    }

    void findsFaultyMessages()
    {
        QFETCH(QString, context);
        QFETCH(QString, message);
        QFETCH(bool, faulty);

        // Rows with numerus forms get numerus="yes" on the message; the checker itself looks only
        // for numerusform elements.
        QByteArray ts = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                                       "<TS version=\"2.1\" language=\"de_DE\">\n<context>\n"
                                       "<name>%1</name>\n<message%2>%3</message>\n</context>\n</TS>\n")
                            .arg(context,
                                 message.contains(QLatin1String("numerusform"))
                                     ? QStringLiteral(" numerus=\"yes\"")
                                     : QString(),
                                 message)
                            .toUtf8();
        QBuffer buffer(&ts);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const Catalogue catalogue = readCatalogue(&buffer);
        // Problems are found exactly when the row is marked faulty; the language is read before
        // any error, so it matches even for malformed XML.
        QVERIFY2(catalogue.problems.isEmpty() != faulty, qPrintable(catalogue.problems.join('\n')));
        QCOMPARE(catalogue.language, QStringLiteral("de_DE"));
    }

    void languagePresent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("language");
        QTest::newRow("German") << "tessaly_de.ts" << "de_DE";
        QTest::newRow("Japanese") << "tessaly_ja.ts" << "ja_JP";
        QTest::newRow("Dutch") << "tessaly_nl.ts" << "nl_NL";
        QTest::newRow("Russian") << "tessaly_ru.ts" << "ru_RU";
        QTest::newRow("Chinese") << "tessaly_zh.ts" << "zh_CN";
    }

    void languagePresent()
    {
        QFETCH(QString, file);
        QFETCH(QString, language);
        // The file exists, its TS language matches, and it has at least one text from a checked
        // context.
        QVERIFY2(catalogueFiles().contains(file), qPrintable(file + " is missing"));
        const Catalogue catalogue = readCatalogue(QDir(translationsDir()).filePath(file));
        QCOMPARE(catalogue.language, language);
        QVERIFY2(!catalogue.sources.isEmpty(), qPrintable(file + " has no texts of the windows"));
    }

    void catalogueComplete_data()
    {
        QTest::addColumn<QString>("path");
        const QDir dir(translationsDir());
        // One row per .ts file found, so a catalogue added to the folder is checked without any
        // change here.
        for (const QString& file : catalogueFiles())
            QTest::newRow(qPrintable(file)) << dir.filePath(file);
    }

    void catalogueComplete()
    {
        QFETCH(QString, path);
        const Catalogue catalogue = readCatalogue(path);
        QVERIFY2(catalogue.problems.isEmpty(), qPrintable(catalogue.problems.join('\n')));
    }

    // A catalogue left out of an update lacks texts the others have.
    void cataloguesCoverTheSameTexts()
    {
        // Keys are "context|source"; the union over all files is what every catalogue must hold.
        const QDir dir(translationsDir());
        QSet<QString> all;
        QHash<QString, QSet<QString>> byFile;
        for (const QString& file : catalogueFiles()) {
            byFile[file] = readCatalogue(dir.filePath(file)).sources;
            all += byFile[file];
        }
        for (auto it = byFile.cbegin(); it != byFile.cend(); ++it) {
            // Sorted so that the list of missing texts in the failure message is stable.
            QStringList lacking = (all - it.value()).values();
            lacking.sort();
            QVERIFY2(lacking.isEmpty(), qPrintable(it.key() + " lacks: " + lacking.join(", ")));
        }
    }
};

QTEST_GUILESS_MAIN(TstTranslations)
#include "tst_translations.moc"
