// The image list's thumbnails: made off the window's thread through the
// desktop's thumbnail cache (a cache of the test's own, by XDG_CACHE_HOME),
// reused from it, made again when the photo changed, and the marks and tips
// of photos that cannot be read or have another size than the mask.
#include "ui/imagelist.h"
#include "ui/thumbnailcache.h"
#include "ui/thumbnailloader.h"

#include <exiv2/exiv2.hpp>

#include <QtTest>
#include <QtWidgets>

#include <memory>

namespace {

// A photo whose halves differ, so that a thumbnail's pixels tell it.
QImage photo(QSize size, QRgb left, QRgb right)
{
    // Every pixel is set by the loops below, so the image holds no leftover memory and a
    // thumbnail's colours come only from the two given values.
    QImage image(size, QImage::Format_RGB32);
    // The split is at half the width: for 400 wide, columns 0 to 199 take the left colour and 200
    // to 399 the right, so any pixel in the left quarter of a scaled copy shows the left colour.
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, x < size.width() / 2 ? left : right);
    return image;
}

// Reads a cache file with the PNG reader named outright, so text keys such as Thumb::URI come back
// through QImage::text; a missing file gives a null image whose keys read as empty strings.
QImage cacheEntry(const QString& path)
{
    QImageReader reader(path, "png");
    return reader.read();
}

// Gives an empty array when the file cannot be opened, so comparing bytes before and after catches
// a rewrite but treats two unreadable files as equal.
QByteArray bytesOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The thumbnail is stored on the item as a QPixmap under ThumbnailRole; an item without one yields
// a null image.
QImage thumbnailOf(const QListWidgetItem* item)
{
    return item->data(ImageList::ThumbnailRole).value<QPixmap>().toImage();
}

} // namespace

// QtTest calls init before and cleanup after each slot, so every test starts with its own photo
// folder, its own cache home and a new list whose loader counts start again.
class TstThumbnails : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void madeAndStoredWithItsKeys();
    void plantedThumbnailIsUsedAsItIs();
    void staleThumbnailIsMadeAgain_data();
    void staleThumbnailIsMadeAgain();
    void changedPhotoIsRefreshed();
    void photoWrittenOverIsRefreshed();
    void turnedUprightByItsOrientation();
    void unreadablePhotoIsRecordedAndMarked_data();
    void unreadablePhotoIsRecordedAndMarked();
    void otherSizeThanTheMaskIsMarked();
    void thousandPhotosAreListedBeforeTheirThumbnails();
    void entriesGoingCancelTheirJobs();
    void deleteRemovesTheSelection();
    void emptyListSaysHowToStart();
    void outcomesMarkEntriesByPath();

private:
    QString write(const QString& name, const QImage& image, const char* format = "PNG");
    QString writeBytes(const QString& name, const QByteArray& bytes);
    void waitForAll(int made, int reused);

    // Held by pointer so that cleanup can destroy them one by one in a chosen order.
    std::unique_ptr<QTemporaryDir> photos;
    std::unique_ptr<QTemporaryDir> cacheHome;
    std::unique_ptr<ImageList> list;
};

void TstThumbnails::init()
{
    photos = std::make_unique<QTemporaryDir>();
    cacheHome = std::make_unique<QTemporaryDir>();
    QVERIFY(photos->isValid() && cacheHome->isValid());
    qputenv("XDG_CACHE_HOME", QFile::encodeName(cacheHome->path()));
    list = std::make_unique<ImageList>(nullptr);
    list->resize(320, 480);
    QCOMPARE(list->thumbnailLoader()->cache().root(), cacheHome->path() + QStringLiteral("/thumbnails"));
}

void TstThumbnails::cleanup()
{
    // The list goes first so its workers stop before the folders they read and write are removed.
    list.reset(); // waits for its workers
    photos.reset();
    cacheHome.reset();
}

// A failed save only warns and still returns the path, so the test's later checks are what fail.
QString TstThumbnails::write(const QString& name, const QImage& image, const char* format)
{
    const QString path = photos->filePath(name);
    if (!image.save(path, format))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// Writes raw bytes unchanged, for files that no image writer would produce.
QString TstThumbnails::writeBytes(const QString& name, const QByteArray& bytes)
{
    const QString path = photos->filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

// The loader's counts add up over its whole life, so callers pass running totals: a second listing
// of an unchanged photo expects 1 made and 1 reused, not 0 and 1.
void TstThumbnails::waitForAll(int made, int reused)
{
    ThumbnailLoader* loader = list->thumbnailLoader();
    // Each result waited for in an event loop of its own, as the window's.
    QSignalSpy ready(loader, &ThumbnailLoader::ready);
    // Waits until enough results have come, up to 10 s for each; the exact counts after that fail
    // the test if more were made or reused than expected.
    while (loader->madeCount() + loader->reusedCount() < made + reused)
        QVERIFY(ready.wait(10000));
    QTRY_COMPARE(loader->pending(), 0);
    QCOMPARE(loader->madeCount(), made);
    QCOMPARE(loader->reusedCount(), reused);
}

void TstThumbnails::madeAndStoredWithItsKeys()
{
    const QString path = write(QStringLiteral("wide photo.png"),
                               photo(QSize(400, 200), qRgb(200, 30, 30), qRgb(30, 30, 200)));
    list->addEntry(path);
    waitForAll(1, 0);

    // The URI is percent-encoded, so the space in the name becomes %20, and the MD5 of those
    // encoded bytes names the cache file.
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    QVERIFY(uri.contains("wide%20photo.png"));
    const QString stored = cacheHome->path() + QStringLiteral("/thumbnails/normal/")
                           + QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex())
                           + QStringLiteral(".png");
    const QImage entry = cacheEntry(stored);
    // The longest side is brought to 128: 400 × 200 scales by 0.32 to 128 × 64.
    QCOMPARE(entry.size(), QSize(128, 64));
    QCOMPARE(entry.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(uri));
    QCOMPARE(entry.text(QStringLiteral("Thumb::MTime")),
             QString::number(QFileInfo(path).lastModified().toSecsSinceEpoch()));
    // Masking out group and other bits must leave nothing: only the owner may read or write the
    // stored thumbnail.
    QCOMPARE(QFile::permissions(stored) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup
                                           | QFile::WriteOther),
             QFile::Permissions());
    // Nothing else is left in the folder: it was written beside and renamed.
    QCOMPARE(QDir(QFileInfo(stored).path()).entryList(QDir::Files | QDir::Hidden).size(), 1);

    QListWidgetItem* item = list->item(0);
    QCOMPARE(item->text(), QStringLiteral("wide photo.png"));
    QCOMPARE(ImageList::pathOf(item), path);
    const QImage shown = thumbnailOf(item);
    // A quarter of the width in and half the height down lies in the left half, which is red.
    QCOMPARE(shown.pixel(shown.width() / 4, shown.height() / 2), qRgb(200, 30, 30));
    QCOMPARE(item->data(ImageList::PhotoSizeRole).toSize(), QSize(400, 200));
    // The tool tip starts with the folder in native separators, then the photo's size in pixels.
    QCOMPARE(item->toolTip(), QDir::toNativeSeparators(photos->path()) + QStringLiteral("\n400 × 200 pixels"));
}

// A thumbnail whose URI and modification time match the photo is taken as it is: counted as
// reused, shown with its own pixels, and its file left byte for byte.
void TstThumbnails::plantedThumbnailIsUsedAsItIs()
{
    const QString path = write(QStringLiteral("a.png"),
                               photo(QSize(300, 150), qRgb(200, 30, 30), qRgb(30, 30, 200)));
    // Another program's thumbnail of the photo: green, which the photo is not.
    const ThumbnailCache cache;
    // The stamp holds the encoded URI and the modification time in seconds, the keys the loader
    // compares with.
    const ThumbnailCache::Stamp stamp = ThumbnailCache::stampOf(path);
    QImage planted = photo(QSize(100, 50), qRgb(20, 220, 20), qRgb(20, 220, 20));
    planted.setText(QStringLiteral("Thumb::URI"), QString::fromLatin1(stamp.uri));
    planted.setText(QStringLiteral("Thumb::MTime"), QString::number(stamp.mtime));
    const QString stored = cache.thumbnailPath(stamp, ThumbnailCache::Normal);
    // The fresh cache home has no normal folder yet, so it is made before saving there.
    QVERIFY(QDir().mkpath(QFileInfo(stored).path()));
    QVERIFY(planted.save(stored, "PNG"));
    const QByteArray before = bytesOf(stored);

    list->addEntry(path);
    waitForAll(0, 1);
    QCOMPARE(thumbnailOf(list->item(0)).pixel(10, 10), qRgb(20, 220, 20));
    QCOMPARE(bytesOf(stored), before);
    // The size comes from the photo, not from the thumbnail.
    QCOMPARE(list->item(0)->data(ImageList::PhotoSizeRole).toSize(), QSize(300, 150));
}

// Three ways a planted thumbnail fails to match: its time is 60 s before the photo's, its URI
// names another file, or it carries no keys at all.
void TstThumbnails::staleThumbnailIsMadeAgain_data()
{
    QTest::addColumn<QString>("uri");     // empty: the photo's
    QTest::addColumn<qint64>("mtimeShift"); // seconds from the photo's
    QTest::addColumn<bool>("keys");
    QTest::newRow("photo changed since") << QString() << qint64(-60) << true;
    QTest::newRow("another file's") << QStringLiteral("file:///elsewhere/a.png") << qint64(0) << true;
    QTest::newRow("without keys") << QString() << qint64(0) << false;
}

void TstThumbnails::staleThumbnailIsMadeAgain()
{
    QFETCH(QString, uri);
    QFETCH(qint64, mtimeShift);
    QFETCH(bool, keys);

    const QString path = write(QStringLiteral("a.png"),
                               photo(QSize(300, 150), qRgb(200, 30, 30), qRgb(30, 30, 200)));
    const ThumbnailCache cache;
    const ThumbnailCache::Stamp stamp = ThumbnailCache::stampOf(path);
    QImage planted = photo(QSize(100, 50), qRgb(20, 220, 20), qRgb(20, 220, 20));
    // Without keys the saved PNG has no text chunks to compare.
    if (keys) {
        planted.setText(QStringLiteral("Thumb::URI"),
                        uri.isEmpty() ? QString::fromLatin1(stamp.uri) : uri);
        planted.setText(QStringLiteral("Thumb::MTime"), QString::number(stamp.mtime + mtimeShift));
    }
    const QString stored = cache.thumbnailPath(stamp, ThumbnailCache::Normal);
    QVERIFY(QDir().mkpath(QFileInfo(stored).path()));
    QVERIFY(planted.save(stored, "PNG"));

    list->addEntry(path);
    waitForAll(1, 0);
    // In the 128 × 64 thumbnail of a 300 × 150 photo, the point (5, 16) is in the left half, so
    // red shows the photo was read again instead of the green plant.
    QCOMPARE(thumbnailOf(list->item(0)).pixel(5, 16), qRgb(200, 30, 30));
    const QImage entry = cacheEntry(stored);
    // The planted file itself is replaced by the new thumbnail with the photo's own keys.
    QCOMPARE(entry.pixel(5, 5), qRgb(200, 30, 30));
    QCOMPARE(entry.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(stamp.uri));
    QCOMPARE(entry.text(QStringLiteral("Thumb::MTime")), QString::number(stamp.mtime));
}

void TstThumbnails::changedPhotoIsRefreshed()
{
    const QString path = write(QStringLiteral("a.png"),
                               photo(QSize(300, 150), qRgb(200, 30, 30), qRgb(30, 30, 200)));
    list->addEntry(path);
    waitForAll(1, 0);

    // Listed again, unchanged: the cache's.
    list->clearEntries();
    list->addEntry(path);
    // One made from before plus one reused now.
    waitForAll(1, 1);

    // Changed (other pixels, a later time): made again, and the cache follows.
    write(QStringLiteral("a.png"), photo(QSize(300, 150), qRgb(240, 240, 20), qRgb(30, 30, 200)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    const QDateTime later = QFileInfo(path).lastModified().addSecs(120);
    // Pushing the time 120 s on makes the stamp differ even if both writes fall in the same
    // second, since the cache keeps whole seconds.
    QVERIFY(file.setFileTime(later, QFileDevice::FileModificationTime));
    file.close();
    list->clearEntries();
    list->addEntry(path);
    // The changed photo adds one made to the running totals, and none reused.
    waitForAll(2, 1);
    QCOMPARE(thumbnailOf(list->item(0)).pixel(5, 16), qRgb(240, 240, 20));
    const ThumbnailCache::Stamp stamp = ThumbnailCache::stampOf(path);
    // The cache entry now carries the later time, so a next listing would reuse it.
    QCOMPARE(cacheEntry(ThumbnailCache().thumbnailPath(stamp, ThumbnailCache::Normal))
                 .text(QStringLiteral("Thumb::MTime")),
             QString::number(later.toSecsSinceEpoch()));
}

void TstThumbnails::photoWrittenOverIsRefreshed()
{
    const QString path = write(QStringLiteral("a.png"),
                               photo(QSize(300, 150), qRgb(200, 30, 30), qRgb(30, 30, 200)));
    list->addEntry(path);
    waitForAll(1, 0);

    // A run writes its result over the photo, as in overwrite mode.
    write(QStringLiteral("a.png"), photo(QSize(300, 150), qRgb(240, 240, 20), qRgb(30, 30, 200)));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    // Five seconds later is enough to change the whole-second stamp.
    QVERIFY(file.setFileTime(QFileInfo(path).lastModified().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    // Marking the entry as written makes the list ask for its thumbnail again without the entry
    // being removed and added.
    list->setOutcome(path, tessaly::ImageOutcome::Written, QStringLiteral("Written: ") + path);
    // Made again rather than reused, since the stamp changed.
    waitForAll(2, 0);
    QCOMPARE(thumbnailOf(list->item(0)).pixel(5, 16), qRgb(240, 240, 20));

    // Taken back: asked again, and the cache answers for an unchanged file.
    list->clearOutcome(path);
    // The file is unchanged since the last thumbnail, so this request is answered from the cache.
    waitForAll(2, 1);
}

void TstThumbnails::turnedUprightByItsOrientation()
{
    // Stored wide, red on the left; orientation 6 shows it turned a quarter
    // clockwise: tall, red on top.
    const QString path = write(QStringLiteral("turned.jpg"),
                               photo(QSize(320, 160), qRgb(220, 20, 20), qRgb(20, 20, 220)), "JPEG");
    {
        // Kept in its own block so the Exiv2 handle is released before the list reads the file.
        const auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
        file->readMetadata();
        // The tag is written as a 16-bit value.
        file->exifData()["Exif.Image.Orientation"] = static_cast<uint16_t>(6);
        file->writeMetadata();
    }
    list->addEntry(path);
    waitForAll(1, 0);
    const QImage shown = thumbnailOf(list->item(0));
    QVERIFY2(shown.height() > shown.width(), qPrintable(QStringLiteral("%1 × %2").arg(shown.width()).arg(shown.height())));
    // With the turn applied, the top eighth of the thumbnail shows the red half and the bottom
    // eighth the blue half.
    QVERIFY(qRed(shown.pixel(shown.width() / 2, shown.height() / 8)) > 150);
    QVERIFY(qBlue(shown.pixel(shown.width() / 2, shown.height() * 7 / 8)) > 150);
    // The size reported is the upright one, width and height swapped from the stored 320 × 160.
    QCOMPARE(list->item(0)->data(ImageList::PhotoSizeRole).toSize(), QSize(160, 320));
}

// Each row gives a file name, its raw content and the reason the tool tip is to end with.
void TstThumbnails::unreadablePhotoIsRecordedAndMarked_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no image") << QStringLiteral("notes.png") << QByteArray("just words\n")
                              << QStringLiteral("not a JPEG, PNG, TIFF or BMP file");
    QTest::newRow("JPEG cut after its start")
        << QStringLiteral("cut.jpg") << QByteArray("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10)
        << QStringLiteral("not a readable JPEG file");
}

void TstThumbnails::unreadablePhotoIsRecordedAndMarked()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);

    // Written as bytes, since an image writer would produce a readable file.
    const QString path = writeBytes(name, bytes);
    list->addEntry(path);
    const ThumbnailLoader* loader = list->thumbnailLoader();
    // Reading fails off the window's thread, so the mark is waited for rather than checked at
    // once.
    QTRY_COMPARE(list->item(0)->data(ImageList::ProblemRole).toInt(),
                 int(ImageList::UnreadableProblem));
    QCOMPARE(loader->madeCount(), 0);
    QVERIFY(list->item(0)->data(ImageList::ThumbnailRole).isNull());
    // The reason is the tool tip's last line, after the lines that come before it.
    QCOMPARE(list->item(0)->toolTip().section(QLatin1Char('\n'), -1),
             QStringLiteral("Cannot be read: ") + reason);

    const ThumbnailCache::Stamp stamp = ThumbnailCache::stampOf(path);
    // The failure record is kept under fail/tessaly- plus the build's version string, with the
    // same MD5 file name a normal thumbnail of the photo would have.
    const QString record = cacheHome->path() + QStringLiteral("/thumbnails/fail/tessaly-" TESSALY_VERSION "/")
                           + QFileInfo(ThumbnailCache().thumbnailPath(stamp, ThumbnailCache::Normal)).fileName();
    const QImage entry = cacheEntry(record);
    QCOMPARE(entry.text(QStringLiteral("Thumb::URI")), QString::fromLatin1(stamp.uri));
    QCOMPARE(entry.text(QStringLiteral("Thumb::MTime")), QString::number(stamp.mtime));

    // Listed again, the record answers: the same reason, and the record is not rewritten.
    const QByteArray recorded = bytesOf(record);
    const QDateTime recordTime = QFileInfo(record).lastModified();
    list->clearEntries();
    list->addEntry(path);
    // The second listing gets its reason from the record; equal bytes and an equal modification
    // time show the record was read and not written again.
    QTRY_COMPARE(list->item(0)->data(ImageList::ProblemRole).toInt(),
                 int(ImageList::UnreadableProblem));
    QCOMPARE(list->item(0)->data(ImageList::ReadErrorRole).toString(), reason);
    QCOMPARE(bytesOf(record), recorded);
    QCOMPARE(QFileInfo(record).lastModified(), recordTime);
}

void TstThumbnails::otherSizeThanTheMaskIsMarked()
{
    const QString wide = write(QStringLiteral("wide.png"), photo(QSize(60, 40), qRgb(1, 2, 3), qRgb(4, 5, 6)));
    const QString tall = write(QStringLiteral("tall.png"), photo(QSize(40, 60), qRgb(1, 2, 3), qRgb(4, 5, 6)));
    list->addEntry(wide);
    list->addEntry(tall);
    // The mask size is given after both entries, and the marks still follow it.
    list->setMaskSize(QSize(60, 40));
    waitForAll(2, 0);
    QCOMPARE(list->item(0)->data(ImageList::ProblemRole).toInt(), int(ImageList::NoProblem));
    QCOMPARE(list->item(1)->data(ImageList::ProblemRole).toInt(), int(ImageList::OtherSizeProblem));
    // Taking from the second line onward skips the folder line, leaving the size and the note
    // about the mask.
    QCOMPARE(list->item(1)->toolTip().section(QLatin1Char('\n'), 1),
             QStringLiteral("40 × 60 pixels\nAnother size than the mask (60 × 40): a run passes it over"));

    // The mask follows the photo shown: now the other one is marked.
    list->setMaskSize(QSize(40, 60));
    // A new mask size re-marks the entries at once, without waiting for the loader.
    QCOMPARE(list->item(0)->data(ImageList::ProblemRole).toInt(), int(ImageList::OtherSizeProblem));
    QCOMPARE(list->item(1)->data(ImageList::ProblemRole).toInt(), int(ImageList::NoProblem));
    // An empty size means no mask, and no entry is marked.
    list->setMaskSize(QSize());
    QCOMPARE(list->item(0)->data(ImageList::ProblemRole).toInt(), int(ImageList::NoProblem));
}

void TstThumbnails::thousandPhotosAreListedBeforeTheirThumbnails()
{
    const QString folder = photos->filePath(QStringLiteral("many"));
    QVERIFY(QDir().mkpath(folder));
    QByteArray bytes;
    {
        // The photo is encoded once and the same bytes are written to every file.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QVERIFY(photo(QSize(48, 32), qRgb(90, 90, 90), qRgb(160, 160, 160)).save(&buffer, "PNG"));
    }
    QStringList names;
    for (int i = 0; i < 1000; ++i) {
        // Zero-padded names, p0000 to p0999, so the listing order follows the loop.
        names << QStringLiteral("p%1.png").arg(i, 4, 10, QLatin1Char('0'));
        QFile file(folder + QLatin1Char('/') + names.last());
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    list->show();
    // The list is shown first, so the wait below finds thumbnails being asked for.
    list->addFolder(folder);
    // Listed, and no thumbnail made yet: they are made off this thread,
    // once the window's events run again.
    QCOMPARE(list->count(), 1000);
    // Right after listing, nothing is made and nothing is pending: the jobs start only when the
    // event loop runs.
    QCOMPARE(list->thumbnailLoader()->madeCount(), 0);
    QCOMPARE(list->thumbnailLoader()->pending(), 0);
    for (int row = 0; row < list->count(); ++row)
        QVERIFY(list->item(row)->data(ImageList::ThumbnailRole).isNull());
    // All 1000 are made from new, none reused, since the cache home is empty.
    waitForAll(1000, 0);
    for (int row = 0; row < list->count(); ++row)
        QVERIFY2(!list->item(row)->data(ImageList::ThumbnailRole).isNull(), qPrintable(QString::number(row)));
}

void TstThumbnails::entriesGoingCancelTheirJobs()
{
    QStringList paths;
    // Forty photos of 600 × 400 give the workers enough to do that some jobs are still pending
    // when the list is cleared.
    for (int i = 0; i < 40; ++i)
        paths << write(QStringLiteral("p%1.png").arg(i), photo(QSize(600, 400), qRgb(i, 0, 0), qRgb(0, i, 0)));
    for (const QString& path : paths)
        list->addEntry(path);
    QSignalSpy ready(list->thumbnailLoader(), &ThumbnailLoader::ready);
    QTRY_VERIFY(list->thumbnailLoader()->pending() > 0);
    list->clearEntries();
    // Clearing the entries drops the pending count to zero at once, before any event runs.
    QCOMPARE(list->thumbnailLoader()->pending(), 0);
    // Jobs already on their way end without a word; nothing more is asked for.
    const int before = ready.count();
    // For 300 ms no further ready signal comes from the jobs already running.
    QVERIFY(!ready.wait(300));
    QCOMPARE(ready.count(), before);
    QCOMPARE(list->thumbnailLoader()->pending(), 0);
    // Some jobs were dropped before they were made, so fewer than forty thumbnails exist.
    QVERIFY(list->thumbnailLoader()->madeCount() < paths.size());
}

void TstThumbnails::deleteRemovesTheSelection()
{
    QStringList paths;
    for (int i = 0; i < 5; ++i)
        paths << write(QStringLiteral("%1.png").arg(i), photo(QSize(30, 20), qRgb(i, 0, 0), qRgb(0, i, 0)));
    for (const QString& path : paths)
        list->addEntry(path);
    QCOMPARE(list->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Row 1 is current and selected; rows 2 and 4 are added to the selection, which needs the
    // extended mode checked above.
    list->setCurrentRow(1);
    list->item(2)->setSelected(true);
    list->item(4)->setSelected(true);
    QCOMPARE(list->selectedPaths(), QStringList({paths.at(1), paths.at(2), paths.at(4)}));

    QSignalSpy asked(list.get(), &ImageList::removeRequested);
    QSignalSpy current(list.get(), &QListWidget::currentItemChanged);
    // The key only asks for removal; this connection does the removing, as a window would.
    connect(list.get(), &ImageList::removeRequested, list.get(), &ImageList::removeSelected);
    // The key is sent to the viewport, where the list receives it.
    QTest::keyClick(list->viewport(), Qt::Key_Delete);
    QCOMPARE(asked.count(), 1);
    QCOMPARE(list->paths(), QStringList({paths.at(0), paths.at(3)}));
    // The first entry left after the current one became current, once.
    QCOMPARE(ImageList::pathOf(list->currentItem()), paths.at(3));
    QCOMPARE(current.count(), 1);
    QCOMPARE(list->selectedPaths(), QStringList{paths.at(3)});
    // Gone entries can be added again.
    list->addEntry(paths.at(2));
    QCOMPARE(list->count(), 3);
}

void TstThumbnails::emptyListSaysHowToStart()
{
    QCOMPARE(list->emptyHint(), QStringLiteral("Add or drop photos here"));
    list->show();
    QVERIFY(QTest::qWaitForWindowExposed(list.get()));
    // Counts the pixels that differ from the one at (2, 2), taken as the background; more than 50
    // means the hint's text is drawn.
    const auto inkIn = [this] {
        const QImage shot = list->viewport()->grab().toImage();
        const QRgb ground = shot.pixel(2, 2);
        int ink = 0;
        for (int y = 0; y < shot.height(); ++y)
            for (int x = 0; x < shot.width(); ++x)
                ink += shot.pixel(x, y) != ground;
        return ink;
    };
    QVERIFY(inkIn() > 50);
    // Emptied again, it says so again.
    list->addEntry(write(QStringLiteral("a.png"), photo(QSize(30, 20), qRgb(1, 2, 3), qRgb(4, 5, 6))));
    list->clearEntries();
    // After an entry is added and cleared, the hint is drawn again.
    QVERIFY(inkIn() > 50);
}

void TstThumbnails::outcomesMarkEntriesByPath()
{
    const QString a = write(QStringLiteral("a.png"), photo(QSize(30, 20), qRgb(1, 2, 3), qRgb(4, 5, 6)));
    const QString b = write(QStringLiteral("b.png"), photo(QSize(30, 20), qRgb(1, 2, 3), qRgb(4, 5, 6)));
    list->addEntry(a);
    list->addEntry(b);
    list->setOutcome(a, tessaly::ImageOutcome::Written, QStringLiteral("Written: /x/a-inpainted.png"));
    list->setOutcome(b, tessaly::ImageOutcome::NotWritten, QStringLiteral("Not written: disk full"));
    // A path that is not listed matches no entry, and the call changes nothing.
    list->setOutcome(photos->filePath(QStringLiteral("gone.png")), tessaly::ImageOutcome::Written,
                     QStringLiteral("ignored"));
    QCOMPARE(list->item(0)->data(ImageList::OutcomeRole).toInt(), int(tessaly::ImageOutcome::Written));
    QCOMPARE(list->item(1)->data(ImageList::OutcomeRole).toInt(), int(tessaly::ImageOutcome::NotWritten));
    // The outcome's text is added as the tool tip's last line.
    QVERIFY(list->item(0)->toolTip().endsWith(QLatin1String("\nWritten: /x/a-inpainted.png")));

    // Clearing one path's outcome leaves the other entry's mark in place; clearOutcomes below
    // removes the rest.
    list->clearOutcome(a);
    QVERIFY(!list->item(0)->data(ImageList::OutcomeRole).isValid());
    QVERIFY(!list->item(0)->toolTip().contains(QLatin1String("Written")));
    QVERIFY(list->item(1)->data(ImageList::OutcomeRole).isValid());
    list->clearOutcomes();
    QVERIFY(!list->item(1)->data(ImageList::OutcomeRole).isValid());
    QVERIFY(!list->item(1)->toolTip().contains(QLatin1String("disk full")));
}

// With QtWidgets included, the generated main creates a QApplication, which the list widget needs.
QTEST_MAIN(TstThumbnails)
#include "tst_thumbnails.moc"
