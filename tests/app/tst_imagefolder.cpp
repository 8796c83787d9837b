// Which files of a folder, or of a folder tree, a run takes, and in which order.
#include "app/imagefolder.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace tessaly;

namespace {

// Creates @p path below @p root, as bytes and one component at a time, so
// that names of any encoding and paths past the system's limit can be made.
// The last component is a file, a folder, a pipe or a link to nothing.
bool create(const QString& root, const QByteArray& path, const QByteArray& kind)
{
    // Every later step works relative to this descriptor, so no single call is handed the whole
    // path, and a tree deeper than the system's path limit can still be built.
    int dir = ::open(QFile::encodeName(root).constData(), O_RDONLY | O_DIRECTORY);
    const QByteArrayList parts = path.split('/');
    bool ok = dir >= 0;
    // Runs over every component except the last. mkdirat's result is ignored, so a folder that
    // already exists is simply entered; if the folder cannot be made, the openat below fails
    // instead and ends the loop.
    for (int i = 0; ok && i + 1 < parts.size(); ++i) {
        ::mkdirat(dir, parts[i].constData(), 0755);
        const int next = ::openat(dir, parts[i].constData(), O_RDONLY | O_DIRECTORY);
        ::close(dir);
        dir = next;
        ok = dir >= 0;
    }
    if (!ok)
        return false;
    const char* name = parts.last().constData();
    // A kind not named here creates nothing and leaves ok as it was.
    if (kind == "file") {
        const int file = ::openat(dir, name, O_WRONLY | O_CREAT, 0644);
        ok = file >= 0 && ::close(file) == 0;
    } else if (kind == "folder") {
        ok = ::mkdirat(dir, name, 0755) == 0;
    } else if (kind == "pipe") {
        ok = ::mkfifoat(dir, name, 0644) == 0;
    } else if (kind == "dangling link") {
        // The target is a relative name that is never created, so the link points at nothing.
        ok = ::symlinkat("nothing-here", dir, name) == 0;
    }
    ::close(dir);
    return ok;
}

} // namespace

class TstImageFolder : public QObject {
    Q_OBJECT

private:
    // Makes the parent folders first, then an empty file. A failed QVERIFY returns only from this
    // helper.
    static void touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    void initTestCase()
    {
        // Names are decoded as the locale's encoding says: make it UTF-8
        // whatever the machine's locale.
        QTextCodec::setCodecForLocale(QTextCodec::codecForName("UTF-8"));
    }

    void takesImagesByNameWithoutRegardToCase()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        // Only the png, jpg, jpeg, tif, tiff and bmp endings count, in any case. gif and txt
        // files, a hidden file, an image ending followed by another ending, and a folder with an
        // image ending are all left out.
        for (const char* name : {"b.JPG", "a.png", "C.tif", "d.jpeg", "e.TIFF", "f.bmp",
                                 "notes.txt", "g.gif", ".hidden.jpg", "photo.jpg.bak"})
            touch(root + "/" + name);
        QDir().mkpath(root + "/sub.jpg"); // a folder is no image

        // The expected order ignores case: C.tif sorts between b.JPG and d.jpeg.
        const QStringList expected = {root + "/a.png", root + "/b.JPG", root + "/C.tif",
                                      root + "/d.jpeg", root + "/e.TIFF", root + "/f.bmp"};
        QCOMPARE(imagesInFolder(root), expected);
        // An empty path gives an empty list.
        QVERIFY(imagesInFolder(QString()).isEmpty());
    }

    void walksATreeDepthFirstInNameOrder()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        touch(root + "/z.jpg");
        touch(root + "/B/b1.jpg");
        touch(root + "/B/c/c1.png");
        touch(root + "/a/a1.jpg");
        touch(root + "/.hidden/h.jpg");
        // A link back to the top must not make the walk go round.
        QVERIFY(QFile::link(root, root + "/a/loop"));

        // Files of a folder come before its subfolders. The subfolders are taken in name order
        // without regard to case, so a comes before B. The hidden folder is skipped, and the loop
        // link adds nothing.
        const QStringList expected = {root + "/z.jpg", root + "/a/a1.jpg", root + "/B/b1.jpg",
                                      root + "/B/c/c1.png"};
        QCOMPARE(imagesInFolderTree(root), expected);
    }

    void givesEachImagesPathBelowTheFolder()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        touch(root + "/x/p.jpg");
        touch(root + "/y/p.jpg");
        touch(root + "/top.png");
        FolderScanOptions options;
        options.withSubfolders = true;
        const FolderScan scan = scanFolder(root, options);
        QCOMPARE(scan.images, (QStringList{root + "/top.png", root + "/x/p.jpg", root + "/y/p.jpg"}));
        // Each subPath is the path of the matching entry of images, relative to root.
        QCOMPARE(scan.subPaths, (QStringList{"top.png", "x/p.jpg", "y/p.jpg"}));
        QVERIFY(scan.problems.isEmpty());
    }

    // The folder a run writes into is not read back as its input.
    void leavesOutTheFolderAsked()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        touch(root + "/a.jpg");
        touch(root + "/out/a.jpg");
        touch(root + "/out/deeper/b.jpg");
        touch(root + "/z/c.jpg");
        QVERIFY(QFile::link(root + "/out", root + "/z/link-to-out"));
        FolderScanOptions options;
        options.withSubfolders = true;
        // The "/./" spelling shows that leaving out goes by file identity, not by path text.
        // Through that identity the link z/link-to-out is skipped too, and leftOut reports the
        // plain path.
        options.leaveOut = fileIdentity(root + "/./out");
        QVERIFY(options.leaveOut);
        const FolderScan scan = scanFolder(root, options);
        QCOMPARE(scan.images, (QStringList{root + "/a.jpg", root + "/z/c.jpg"}));
        QCOMPARE(scan.leftOut, root + "/out");
    }

    void tellsTheFileIdentity()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        touch(root + "/a/p.jpg");
        touch(root + "/q.jpg");
        QVERIFY(QFile::link(root + "/a/p.jpg", root + "/link.jpg"));
        QVERIFY(::link(QFile::encodeName(root + "/a/p.jpg").constData(),
                       QFile::encodeName(root + "/hard.jpg").constData()) == 0);
        const auto p = fileIdentity(root + "/a/p.jpg");
        QVERIFY(p);
        // The same identity comes back for a doubled slash, a "." step, a ".." step, a symbolic
        // link and a second hard link to the file.
        for (const char* same : {"/a//p.jpg", "/./a/p.jpg", "/a/../a/p.jpg", "/link.jpg",
                                 "/hard.jpg"})
            QVERIFY2(fileIdentity(root + same) == p, same);
        QVERIFY(fileIdentity(root + "/q.jpg") != p);
        // A missing file and an empty path both give an identity that tests false.
        QVERIFY(!fileIdentity(root + "/none.jpg"));
        QVERIFY(!fileIdentity(QString()));
    }

    // What the scan cannot take is reported, never dropped without a word;
    // the images beside it are still taken.
    void reportsWhatItCannotTake_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<QByteArray>("kind");
        QTest::addColumn<bool>("withSubfolders");
        QTest::addColumn<QString>("reported");

        // The name holds a byte that is not valid UTF-8, and the report spells that byte as an
        // escape.
        QTest::newRow("name not in the locale's encoding")
            << QByteArray("caf\xE9.jpg") << QByteArray("file") << false
            << QString("/caf\\xE9.jpg: the name is not valid in the locale's encoding");
        // A folder's name is only met when subfolders are walked, so the report names the folder,
        // not the file inside it.
        QTest::newRow("folder name not in the locale's encoding")
            << QByteArray("d\xFF\xFE/p.jpg") << QByteArray("file") << true
            << QString("/d\\xFF\\xFE: the name is not valid in the locale's encoding");
        // Each step is 201 bytes. With a short temporary root, 20 steps keep the folder under 4096
        // bytes but push the file past them. 21 steps push the last folder itself past the limit,
        // so the report names that folder.
        const QByteArray deep = QByteArray(200, 'd') + '/';
        QTest::newRow("file past the path limit")
            << deep.repeated(20) + QByteArray(100, 'n') + ".jpg" << QByteArray("file") << true
            << QString(QString::fromLatin1(QByteArray(100, 'n')) + ".jpg: the path is longer "
                       "than the system's limit of 4096 bytes");
        QTest::newRow("folder past the path limit")
            << deep.repeated(21) + "p.jpg" << QByteArray("file") << true
            << QString(QString::fromLatin1(QByteArray(200, 'd')) + ": the path is longer than "
                       "the system's limit of 4096 bytes");
        QTest::newRow("pipe named as an image")
            << QByteArray("pipe.jpg") << QByteArray("pipe") << false
            << QString("/pipe.jpg: not a regular file");
        QTest::newRow("link to nothing named as an image")
            << QByteArray("gone.PNG") << QByteArray("dangling link") << false
            << QString("/gone.PNG: No such file or directory");
    }

    void reportsWhatItCannotTake()
    {
        QFETCH(QByteArray, path);
        QFETCH(QByteArray, kind);
        QFETCH(bool, withSubfolders);
        QFETCH(QString, reported);
        QTemporaryDir dir;
        const QString root = dir.path();
        touch(root + "/ok.jpg");
        // create returns false when any component cannot be made.
        QVERIFY(create(root, path, kind));

        FolderScanOptions options;
        options.withSubfolders = withSubfolders;
        const FolderScan scan = scanFolder(root, options);
        // Names that are no text, and trees past the path limit, are beyond
        // QTemporaryDir's removal.
        dir.setAutoRemove(false);
        QProcess::execute("rm", {"-rf", root});
        QCOMPARE(scan.images, QStringList{root + "/ok.jpg"});
        QCOMPARE(scan.problems.size(), 1);
        // A problem is the full path, starting below root, followed by the reason.
        QVERIFY2(scan.problems.first().endsWith(reported), qPrintable(scan.problems.first()));
        QVERIFY2(scan.problems.first().startsWith(root + "/"), qPrintable(scan.problems.first()));
    }

    void reportsAFolderItCannotRead()
    {
        // With the default options, a folder that does not exist yields no images and exactly one
        // problem, carrying the system's error text.
        const FolderScan scan = scanFolder("/nonexistent-folder");
        QVERIFY(scan.images.isEmpty());
        QCOMPARE(scan.problems,
                 QStringList{"/nonexistent-folder: No such file or directory"});
    }
};

QTEST_GUILESS_MAIN(TstImageFolder)
#include "tst_imagefolder.moc"
