// What a result keeps of the file it replaces, or takes from its source
// photo: owner, permission bits, extended attributes and the ACL.
#include "app/batchrun.h"
#include "tests/app/runinputsfixture.h"

#include <QTemporaryDir>
#include <QtTest>

#include <acl/libacl.h>
#include <sys/acl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>

using namespace tessaly;

namespace {

// An owner and group nobody on a test machine is: only root may give them.
constexpr uid_t OtherUser = 54321;
constexpr gid_t OtherGroup = 54322;

// Builds the inputs for one photo at path with a single hole, then sets where the result goes; the
// second test passes an empty folder with RenameBesideSource.
RunInputs inputsFor(const QSize& size, const QRect& hole, const QString& path, int mode,
                    const QString& folder)
{
    RunInputs inputs = runInputsFor(size, hole, {path});
    inputs.destinationMode = mode;
    inputs.destinationFolder = folder;
    return inputs;
}

// The POSIX calls below take the same encoded bytes that Qt uses for file names.
QByteArray nativePath(const QString& path)
{
    return QFile::encodeName(path);
}

// The return of ::stat is ignored: on failure the zeroed struct comes back, so a missing file
// reads as mode 0 and inode 0.
struct stat statOf(const QString& path)
{
    struct stat info = {};
    ::stat(nativePath(path).constData(), &info);
    return info;
}

// Reads at most 64 bytes; a missing attribute, a longer value or any other failure gives an empty
// array.
QByteArray attribute(const QString& path, const char* name)
{
    char value[64] = {};
    const ssize_t size = getxattr(nativePath(path).constData(), name, value, sizeof value);
    return size < 0 ? QByteArray() : QByteArray(value, static_cast<int>(size));
}

// Numeric ids and comma separators make the text comparable without looking up user names, e.g. it
// holds "user:54323:r--" for the entry set below; both the text and the ACL are released with
// acl_free.
QString aclText(const QString& path)
{
    acl_t acl = acl_get_file(nativePath(path).constData(), ACL_TYPE_ACCESS);
    if (!acl)
        return QString();
    char* text = acl_to_any_text(acl, nullptr, ',', TEXT_NUMERIC_IDS);
    const QString result = QString::fromLatin1(text);
    acl_free(text);
    acl_free(acl);
    return result;
}

} // namespace

class TstFileAttributes : public QObject {
    Q_OBJECT

private slots:
    // The mode goes in as an int so the column can be a plain type; the 0640 row checks that group
    // bits travel too.
    void resultsKeepTheAttributes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<uint>("permissions");
        QTest::newRow("overwrite, private") << int(OverwriteOriginal) << 0600u;
        QTest::newRow("rename, private") << int(RenameBesideSource) << 0600u;
        QTest::newRow("rename, group may read") << int(RenameBesideSource) << 0640u;
        QTest::newRow("folder, private") << int(IntoFolder) << 0600u;
    }

    // Each result carries the photo's permission bits, an extended
    // attribute and an ACL entry, and, where the process may give files
    // away, its owner and group.
    void resultsKeepTheAttributes()
    {
        QFETCH(int, mode);
        QFETCH(uint, permissions);
        QTemporaryDir dir;
        // Only the IntoFolder row writes into this folder.
        QVERIFY(QDir(dir.path()).mkdir("out"));
        const QSize size(48, 36);
        const QString path = dir.filePath("photo.png");
        QImage photo(size, QImage::Format_RGB32);
        // Each channel stays within 0..255 at 48 x 36: x * 5 reaches 235, y * 7 reaches 245 and (x
        // ^ y) * 3 reaches 189.
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                photo.setPixel(x, y, qRgb(x * 5, y * 7, (x ^ y) * 3));
        QVERIFY(photo.save(path));

        const QByteArray native = nativePath(path);
        // The mode and owner are read back only after the ACL is set, since setting an access ACL
        // rewrites the group permission bits from its mask.
        QCOMPARE(::chmod(native.constData(), permissions), 0);
        // Only an effective root may give a file to another owner, so without root the owner
        // checks are skipped.
        const bool canGiveAway = ::geteuid() == 0;
        if (canGiveAway)
            QCOMPARE(::chown(native.constData(), OtherUser, OtherGroup), 0);
        // A file system without user attributes refuses with ENOTSUP; any other error fails the
        // test.
        const bool hasAttributes =
            setxattr(native.constData(), "user.tessaly.note", "kept", 4, 0) == 0;
        if (!hasAttributes)
            QCOMPARE(errno, ENOTSUP);
        // A named user entry needs the mask entry, which makes this an extended ACL and not just
        // the mode bits.
        acl_t acl = acl_from_text("u::rw-,u:54323:r--,g::r--,m::r--,o::---");
        QVERIFY(acl);
        const bool hasAcl = acl_set_file(native.constData(), ACL_TYPE_ACCESS, acl) == 0;
        acl_free(acl);
        const QString aclBefore = aclText(path);
        const struct stat before = statOf(path);

        BatchRun run(inputsFor(size, QRect(16, 12, 10, 8), path, mode, dir.filePath("out")));
        const ImageResult result = run.processImage(0, {});
        QCOMPARE(result.outcome, ImageOutcome::Written);
        const QString output = result.outputPath;
        const struct stat after = statOf(output);
        // A new inode shows the photo was replaced by a new file, so the attributes had to be
        // carried over, not kept by writing in place.
        if (mode == OverwriteOriginal)
            QVERIFY(after.st_ino != before.st_ino); // replaced, not written into
        // 07777 drops the file-type bits and keeps the setuid, setgid and sticky bits with the
        // permissions.
        QCOMPARE(after.st_mode & 07777, before.st_mode & 07777);
        if (canGiveAway) {
            QCOMPARE(after.st_uid, OtherUser);
            QCOMPARE(after.st_gid, OtherGroup);
        }
        if (hasAttributes)
            QCOMPARE(attribute(output, "user.tessaly.note"), QByteArray("kept"));
        if (hasAcl) {
            QVERIFY2(aclBefore.contains(QLatin1String("user:54323:r--")), qPrintable(aclBefore));
            QCOMPARE(aclText(output), aclBefore);
        }
        // Says which checks this machine could not run, so a pass with skipped parts stays
        // visible.
        if (!canGiveAway || !hasAttributes || !hasAcl)
            qInfo("owner %s, extended attributes %s, ACL %s", canGiveAway ? "tested" : "untested",
                  hasAttributes ? "tested" : "unsupported", hasAcl ? "tested" : "unsupported");
    }

    // A result that replaces an earlier one, not its photo, keeps that
    // file's attributes, as an overwritten photo keeps its own.
    void aReplacedResultKeepsItsOwn()
    {
        QTemporaryDir dir;
        const QSize size(48, 36);
        const QString path = dir.filePath("photo.png");
        QImage photo(size, QImage::Format_RGB32);
        photo.fill(qRgb(90, 120, 150));
        photo.setPixel(1, 1, qRgb(10, 10, 10));
        QVERIFY(photo.save(path));
        QCOMPARE(::chmod(nativePath(path).constData(), 0600), 0);
        // The run's RenameBesideSource result is expected on this name; its 0664, unlike the
        // photo's 0600, shows whose bits the result kept.
        const QString earlier = dir.filePath("photo-inpainted.png");
        QVERIFY(photo.save(earlier));
        QCOMPARE(::chmod(nativePath(earlier).constData(), 0664), 0);

        BatchRun run(inputsFor(size, QRect(16, 12, 10, 8), path, RenameBesideSource, QString()));
        QCOMPARE(run.processImage(0, {}).outcome, ImageOutcome::Written);
        QCOMPARE(statOf(earlier).st_mode & 07777, 0664u);
    }
};

QTEST_GUILESS_MAIN(TstFileAttributes)
#include "tst_fileattributes.moc"
