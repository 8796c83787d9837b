// Which files of a folder, or of a folder tree, a run takes, and in which order.
#include "app/imagefolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

using namespace tessaly;

class TstImageFolder : public QObject {
    Q_OBJECT

private:
    static void touch(const QString& path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }

private slots:
    void takesImagesByNameWithoutRegardToCase()
    {
        QTemporaryDir dir;
        const QString root = dir.path();
        for (const char* name : {"b.JPG", "a.png", "C.tif", "d.jpeg", "e.TIFF", "f.bmp",
                                 "notes.txt", "g.gif", ".hidden.jpg", "photo.jpg.bak"})
            touch(root + "/" + name);
        QDir().mkpath(root + "/sub.jpg"); // a folder is no image

        const QStringList expected = {root + "/a.png", root + "/b.JPG", root + "/C.tif",
                                      root + "/d.jpeg", root + "/e.TIFF", root + "/f.bmp"};
        QCOMPARE(imagesInFolder(root), expected);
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

        const QStringList expected = {root + "/z.jpg", root + "/a/a1.jpg", root + "/B/b1.jpg",
                                      root + "/B/c/c1.png"};
        QCOMPARE(imagesInFolderTree(root), expected);
    }
};

QTEST_GUILESS_MAIN(TstImageFolder)
#include "tst_imagefolder.moc"
