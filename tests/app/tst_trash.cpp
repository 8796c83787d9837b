// The desktop Trash: a file replaced by writeFileAtomically() under a
// WriteRecorder that keeps it lands in the Trash with a record the file
// manager can restore it from; where the Trash cannot take it, nothing is
// replaced and the write says why.

#include "app/atomicwrite.h"
#include "app/trash.h"
#include "trashfixture.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QUrl>
#include <QtTest>

#include <sys/stat.h>

using namespace tessaly;

namespace {

// The value of @p key in the .trashinfo at @p path.
QString recordValue(const QString& path, const QString& key)
{
    // Reads the whole record and splits it into lines, so a record that ends with a newline gives
    // a last empty line that matches no key.
    const QStringList lines = QString::fromUtf8(contentsOf(path)).split(QLatin1Char('\n'));
    // The group header has to be the first line. Otherwise the result is a placeholder text that
    // no expected value equals, so the failing comparison shows what went wrong.
    if (lines.value(0) != QLatin1String("[Trash Info]"))
        return QStringLiteral("<no [Trash Info] group>");
    for (const QString& line : lines)
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    // An empty string means the record has no such key.
    return {};
}

QStringList entriesOf(const QString& folder)
{
    // Hidden and System are included so that a leftover dot-named temporary file or a dangling
    // link is listed too. Folders are never listed.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

} // namespace

// Each slot builds its own PrivateTrash, so no case sees files kept by another. Paths are checked
// against that fixture's path() and trash().
class TestTrash : public QObject {
    Q_OBJECT

private slots:
    void keepsTheReplacedFileWithItsRecord_data();
    void keepsTheReplacedFileWithItsRecord();
    void keepsNothingUnlessAsked();
    void givesEachKeptFileANameOfItsOwn();
    void keepsALinksTarget();
    void refusesWhereTheTrashCannotTakeIt_data();
    void refusesWhereTheTrashCannotTakeIt();
    void fullDiskFailsBeforeAnythingIsKept();
    void restoresAndForgets();
    void movesAFileIn();
};

void TestTrash::keepsTheReplacedFileWithItsRecord_data()
{
    // The names check that a space, a percent sign and non-ASCII letters survive both in the kept
    // file's name and in the record's encoded Path.
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("photo.jpg");
    QTest::newRow("space and percent") << QStringLiteral("my photo 100%.jpg");
    QTest::newRow("non-ASCII") << QStringLiteral("Bäume #1.png");
}

void TestTrash::keepsTheReplacedFileWithItsRecord()
{
    QFETCH(QString, name);
    PrivateTrash home;
    const QString path = home.path() + QStringLiteral("/photos/") + name;
    QDir().mkpath(QFileInfo(path).path());
    writeContents(path, "original bytes");

    // The true argument asks for the replaced original to be kept. written() then reports both the
    // new file and what became of the old one.
    WriteRecorder recorder(true);
    QString error;
    QVERIFY2(writeFileAtomically(path, "the result", &error), qPrintable(error));

    QCOMPARE(contentsOf(path), QByteArray("the result"));
    const WrittenFile& written = recorder.written();
    // 10 is the length of "the result", and 14 is the length of "original bytes".
    QCOMPARE(written.size, qint64(10));
    QCOMPARE(written.sha256, QCryptographicHash::hash("the result", QCryptographicHash::Sha256));
    QCOMPARE(written.replacedSize, qint64(14));
    // With nothing else in the Trash, the kept file takes the original name unchanged under
    // files/.
    QCOMPARE(written.replaced.filesPath, home.trash() + QStringLiteral("/files/") + name);
    QCOMPARE(contentsOf(written.replaced.filesPath), QByteArray("original bytes"));
    QCOMPARE(written.replaced.infoPath,
             home.trash() + QStringLiteral("/info/") + name + QStringLiteral(".trashinfo"));
    QCOMPARE(written.replaced.trashFolder(), home.trash());
    // The file manager finds its way back from the record.
    const QString recorded = recordValue(written.replaced.infoPath, QStringLiteral("Path"));
    // Path must be percent-encoded, so a name with a space must not show it literally. Decoding it
    // gives back the canonical path of the replaced file.
    QVERIFY2(!recorded.contains(QLatin1Char(' ')), qPrintable(recorded));
    QCOMPARE(QUrl::fromPercentEncoding(recorded.toLatin1()), QFileInfo(path).canonicalFilePath());
    // DeletionDate must be YYYY-MM-DDThh:mm:ss, with no fraction or time zone.
    QVERIFY(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d$"))
                .match(recordValue(written.replaced.infoPath, QStringLiteral("DeletionDate")))
                .hasMatch());
    // No temporary file is left beside the photo.
    QCOMPARE(entriesOf(QFileInfo(path).path()), QStringList{name});
}

void TestTrash::keepsNothingUnlessAsked()
{
    PrivateTrash home;
    const QString path = home.path() + QStringLiteral("/photo.png");
    writeContents(path, "original");
    // With false the write still replaces the file and reports its size (6, for "result"), but
    // nothing reaches the Trash.
    WriteRecorder recorder(false);
    QString error;
    QVERIFY2(writeFileAtomically(path, "result", &error), qPrintable(error));
    QCOMPARE(contentsOf(path), QByteArray("result"));
    QVERIFY(recorder.written().replaced.isEmpty());
    QCOMPARE(recorder.written().size, qint64(6));
    QVERIFY(home.trashedNames().isEmpty());
}

void TestTrash::givesEachKeptFileANameOfItsOwn()
{
    PrivateTrash home;
    QStringList kept;
    // The same name in three folders forces a clash. Each later kept file gets a number before its
    // extension, and each still holds its own folder's text.
    for (const QString& folder : {QStringLiteral("/a"), QStringLiteral("/b"), QStringLiteral("/c")}) {
        const QString path = home.path() + folder + QStringLiteral("/photo.jpg");
        QDir().mkpath(home.path() + folder);
        writeContents(path, folder.toUtf8());
        WriteRecorder recorder(true);
        QString error;
        QVERIFY2(writeFileAtomically(path, "result", &error), qPrintable(error));
        kept << QFileInfo(recorder.written().replaced.filesPath).fileName();
        QCOMPARE(contentsOf(recorder.written().replaced.filesPath), folder.toUtf8());
    }
    QCOMPARE(kept, (QStringList{QStringLiteral("photo.jpg"), QStringLiteral("photo.2.jpg"),
                                QStringLiteral("photo.3.jpg")}));
    // Each kept file has exactly one record.
    QCOMPARE(home.recordNames().size(), 3);
}

void TestTrash::keepsALinksTarget()
{
    PrivateTrash home;
    const QString target = home.path() + QStringLiteral("/real.jpg");
    const QString link = home.path() + QStringLiteral("/link.jpg");
    writeContents(target, "original");
    // Writing through a link replaces the target and leaves the link as a link. The record names
    // the canonical target, so a restore goes back to the real file.
    QVERIFY(QFile::link(target, link));
    WriteRecorder recorder(true);
    QString error;
    QVERIFY2(writeFileAtomically(link, "result", &error), qPrintable(error));
    QVERIFY(QFileInfo(link).isSymLink());
    QCOMPARE(contentsOf(target), QByteArray("result"));
    QCOMPARE(recorder.written().replaced.originalPath, QFileInfo(target).canonicalFilePath());
    QCOMPARE(contentsOf(recorder.written().replaced.filesPath), QByteArray("original"));
}

void TestTrash::refusesWhereTheTrashCannotTakeIt_data()
{
    // The three rows cover a Trash the file cannot be moved into, one that cannot be written, and
    // one whose info folder is a plain file.
    QTest::addColumn<QString>("how");
    QTest::newRow("Trash on another file system") << QStringLiteral("elsewhere");
    QTest::newRow("read-only Trash") << QStringLiteral("read-only");
    QTest::newRow("Trash folder in the way") << QStringLiteral("blocked");
}

void TestTrash::refusesWhereTheTrashCannotTakeIt()
{
    QFETCH(QString, how);
    PrivateTrash home;
    const QString folder = home.path() + QStringLiteral("/photos");
    const QString path = folder + QStringLiteral("/photo.jpg");
    QDir().mkpath(folder);
    writeContents(path, "original");

    // Both are held in scoped pointers so that they outlive the write and are destroyed when the
    // test returns, skips included.
    QScopedPointer<QTemporaryDir> elsewhere;
    QScopedPointer<ScratchMount> mount;
    if (how == QLatin1String("elsewhere")) {
        elsewhere.reset(new QTemporaryDir(QStringLiteral("/dev/shm/tst_trash-XXXXXX")));
        // Equal st_dev values mean /dev/shm shares the photos' file system, so the case would
        // prove nothing and is skipped.
        struct stat shm {}, photos {};
        if (!elsewhere->isValid() || ::stat("/dev/shm", &shm) != 0
            || ::stat(QFile::encodeName(folder).constData(), &photos) != 0
            || shm.st_dev == photos.st_dev)
            QSKIP("needs /dev/shm on a file system of its own");
        // Moving the data home to /dev/shm puts the home Trash on another file system from the
        // photo.
        home.setDataHome(elsewhere->path());
        // Photos on a file system with a Trash at its top would go there.
        QString why;
        if (!Trash::folderFor(path, &why).isEmpty())
            QSKIP("the photos' file system has a Trash of its own at its top");
    } else if (how == QLatin1String("read-only")) {
        // Both folders are made before the bind mount, since nothing can be created beneath a
        // read-only Trash afterwards.
        QDir().mkpath(home.trash() + QStringLiteral("/info"));
        QDir().mkpath(home.trash() + QStringLiteral("/files"));
        mount.reset(new ScratchMount(ScratchMount::ReadOnlyBind, home.trash()));
        if (!mount->mounted())
            QSKIP("a read-only Trash needs a read-only mount, which needs root "
                  "(as root, permission bits do not stop a write)");
    } else {
        QDir().mkpath(home.trash());
        // A plain file named info leaves no place for the record.
        writeContents(home.trash() + QStringLiteral("/info"), "not a folder");
    }

    WriteRecorder recorder(true);
    QString error;
    // A refusal must fail the write and give the Trash as the reason. The original stays
    // untouched, no temporary file is left beside it, and the size stays -1, as nothing was
    // written.
    QVERIFY(!writeFileAtomically(path, "result", &error));
    QVERIFY2(error.startsWith(QLatin1String("the Trash cannot take the original: ")),
             qPrintable(error));
    QCOMPARE(contentsOf(path), QByteArray("original"));
    QCOMPARE(entriesOf(folder), QStringList{QStringLiteral("photo.jpg")});
    QVERIFY(recorder.written().replaced.isEmpty());
    QCOMPARE(recorder.written().size, qint64(-1));
    if (how != QLatin1String("blocked"))
        QVERIFY(home.trashedNames().isEmpty());
}

void TestTrash::fullDiskFailsBeforeAnythingIsKept()
{
    PrivateTrash home;
    const QString disk = home.path() + QStringLiteral("/disk");
    // A 256k file system cannot hold both 160k files at once, so writing the replacement fails
    // first. The error must then be about the disk, not the Trash.
    ScratchMount mount(ScratchMount::Tmpfs, disk, QStringLiteral("size=256k"));
    if (!mount.mounted())
        QSKIP("a full disk is faked with a small tmpfs, which needs root");
    // The data home is inside the same small mount, so its Trash shares that file system with the
    // photo.
    home.setDataHome(disk + QStringLiteral("/data"));
    const QString path = disk + QStringLiteral("/photo.jpg");
    writeContents(path, QByteArray(160 * 1024, 'o'));

    WriteRecorder recorder(true);
    QString error;
    QVERIFY(!writeFileAtomically(path, QByteArray(160 * 1024, 'r'), &error));
    QVERIFY2(!error.contains(QLatin1String("Trash")), qPrintable(error));
    QCOMPARE(contentsOf(path), QByteArray(160 * 1024, 'o'));
    QVERIFY(home.trashedNames().isEmpty());
    QVERIFY(home.recordNames().isEmpty());
    // Only files are listed, so the data folder does not count; just the photo remains.
    QCOMPARE(entriesOf(disk), QStringList{QStringLiteral("photo.jpg")});
}

void TestTrash::restoresAndForgets()
{
    PrivateTrash home;
    const QString path = home.path() + QStringLiteral("/photo.jpg");
    writeContents(path, "original");
    TrashedFile kept;
    QString error;
    // After linkIn the file is still at its path, and holds() confirms the Trash has it.
    QVERIFY2(Trash::linkIn(path, &kept, &error), qPrintable(error));
    QVERIFY(Trash::holds(kept));
    // Replaced as a run replaces it: a new file takes the path.
    QVERIFY2(writeFileAtomically(path, "changed", &error), qPrintable(error));
    // Restore puts the kept bytes back over the changed file and removes both the kept file and
    // its record.
    QVERIFY2(Trash::restore(kept, path, &error), qPrintable(error));
    QCOMPARE(contentsOf(path), QByteArray("original"));
    QVERIFY(!Trash::holds(kept));
    QVERIFY(home.trashedNames().isEmpty());
    QVERIFY(home.recordNames().isEmpty());

    QVERIFY2(Trash::linkIn(path, &kept, &error), qPrintable(error));
    // Forget drops the record and the Trash's copy but leaves the file at its path as it was.
    Trash::forget(kept);
    QVERIFY(!Trash::holds(kept));
    QVERIFY(home.recordNames().isEmpty());
    QCOMPARE(contentsOf(path), QByteArray("original"));
}

void TestTrash::movesAFileIn()
{
    PrivateTrash home;
    const QString path = home.path() + QStringLiteral("/photo-inpainted.jpg");
    writeContents(path, "result");
    TrashedFile kept;
    QString error;
    // Unlike linkIn, moveIn takes the file away from its path. The record's Path decodes to the
    // path exactly as it was given.
    QVERIFY2(Trash::moveIn(path, &kept, &error), qPrintable(error));
    QVERIFY(!QFileInfo::exists(path));
    QCOMPARE(contentsOf(kept.filesPath), QByteArray("result"));
    QCOMPARE(QUrl::fromPercentEncoding(recordValue(kept.infoPath, QStringLiteral("Path")).toLatin1()),
             path);
}

// Runs the tests without a GUI. The moc include supplies the meta-object code that Q_OBJECT needs
// in a .cpp file.
QTEST_GUILESS_MAIN(TestTrash)
#include "tst_trash.moc"
