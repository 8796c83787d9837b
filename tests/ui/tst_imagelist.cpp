// The image list of the real main window: adding files, folders and folder
// trees, the remembered folder, removing and emptying, and the mask carried
// from photo to photo.
#include "windowfixture.h"

// QtTest calls init before and cleanup after every test function, so each test starts from a fresh
// main window and its own files.
class TstImageList : public WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase() { initSuite(); }
    void init() { initWindow(); }
    void cleanup() { cleanupWindow(); }

    void sameFileIsAddedOnce();
    void folderEntriesAreClean();
    void addFolder_data();
    void addFolder();
    void rememberedFolder();
    void addPathsTakesFilesAndFolders();
    void removeCurrentEntry_data();
    void removeCurrentEntry();
    void deleteKeyRemovesSelectedEntries();
    void emptyListDisablesActions_data();
    void emptyListDisablesActions();
    void maskCarriesToImageOfSameSize();
    void otherSizeShowsMessage_data();
    void otherSizeShowsMessage();
};

// ---- the image list -----------------------------------------------------------

void TstImageList::sameFileIsAddedOnce()
{
    // writeImage hands back the path it wrote, and that path is what the list is expected to hold.
    const QString image = writeImage(path(QStringLiteral("a.png")),
                                     plainImage(QSize(32, 24), qRgb(10, 20, 30)));
    for (int i = 0; i < 2; ++i) {
        // The chooser answer is armed before the action opens the dialog, and answered() confirms
        // a dialog actually came up.
        const auto chosen = chooseInFileDialog(image);
        action(QStringLiteral("Add Images"))->trigger();
        QVERIFY(chosen->answered());
        QCOMPARE(entries(), QStringList{image});
    }
    window->addPaths({image});
    QCOMPARE(entries(), QStringList{image});
    // Only the same text counts as the same entry.
    const QString sameFileOtherText = tmp->path() + QStringLiteral("/./a.png");
    window->addPaths({sameFileOtherText});
    QCOMPARE(entries(), QStringList({image, sameFileOtherText}));
}

void TstImageList::folderEntriesAreClean()
{
    const QString folder = path(QStringLiteral("dropped"));
    const QImage image = plainImage(QSize(32, 24), qRgb(60, 60, 200));
    const QString a = writeImage(folder + QStringLiteral("/a.png"), image);
    const QString b = writeImage(folder + QStringLiteral("/b.png"), image);

    // A folder dropped with a trailing slash: "dropped/a.png", not "dropped//a.png".
    window->addPaths({folder + QLatin1Char('/')});
    QCOMPARE(entries(), QStringList({a, b}));
    // The same folder spelt otherwise, and one of its files: nothing new.
    window->addPaths({folder, folder + QStringLiteral("/./"), a});
    QCOMPARE(entries(), QStringList({a, b}));

    // An entry removed, or the list cleared, can be added again.
    list()->setCurrentRow(0);
    action(QStringLiteral("Remove File"))->trigger();
    QCOMPARE(entries(), QStringList({b}));
    // A re-added entry goes to the end, after b.
    window->addPaths({a});
    QCOMPARE(entries(), QStringList({b, a}));
    action(QStringLiteral("Clear List"))->trigger();
    QVERIFY(entries().isEmpty());
    // Adding the folder after clearing gives the same order as the first time.
    window->addPaths({folder});
    QCOMPARE(entries(), QStringList({a, b}));
}

void TstImageList::addFolder_data()
{
    QTest::addColumn<QString>("actionText");
    // Paths are relative to the chosen folder and listed in the expected order, with forward
    // slashes; native separators are applied below.
    QTest::addColumn<QStringList>("expected"); // below the chosen folder
    QTest::newRow("only") << QStringLiteral("Add Folder Only")
                          << QStringList{QStringLiteral("a.png"), QStringLiteral("b.JPG"),
                                         QStringLiteral("C.tif")};
    // Example of the order: the folder's own images come first, by name without regard to case (a,
    // b, C), then each subfolder by name (Y before z), with a folder's images before its own
    // subfolders (j.png before deeper/m.TIFF).
    QTest::newRow("with subfolders")
        << QStringLiteral("Add Folder With Subfolders")
        << QStringList{QStringLiteral("a.png"), QStringLiteral("b.JPG"), QStringLiteral("C.tif"),
                       QStringLiteral("Y/k.bmp"), QStringLiteral("Y/l.jpeg"),
                       QStringLiteral("z/j.png"), QStringLiteral("z/deeper/m.TIFF")};
}

void TstImageList::addFolder()
{
    QFETCH(QString, actionText);
    QFETCH(QStringList, expected);

    const QString root = path(QStringLiteral("pick"));
    const QImage image = plainImage(QSize(32, 24), qRgb(200, 100, 50));
    // Files are written out of order so the listed order cannot come from creation order;
    // notes.txt is not an image extension and stays out, while upper-case extensions count.
    writeImage(root + QStringLiteral("/b.JPG"), image, "JPEG");
    writeImage(root + QStringLiteral("/a.png"), image, "PNG");
    writeImage(root + QStringLiteral("/C.tif"), image, "TIFF");
    writeText(root + QStringLiteral("/notes.txt"));
    writeImage(root + QStringLiteral("/z/j.png"), image, "PNG");
    writeImage(root + QStringLiteral("/z/deeper/m.TIFF"), image, "TIFF");
    writeImage(root + QStringLiteral("/Y/l.jpeg"), image, "JPEG");
    writeImage(root + QStringLiteral("/Y/k.bmp"), image, "BMP");

    const auto chosen = chooseInFileDialog(root);
    action(actionText)->trigger();
    QVERIFY(chosen->answered());

    QStringList paths;
    for (const QString& name : expected)
        paths << QDir::toNativeSeparators(root + QLatin1Char('/') + name);
    // Entries are compared in native separators, as the list stores them.
    QCOMPARE(entries(), paths);
    // The first entry becomes current and its image is loaded, which enables the list-dependent
    // actions.
    QCOMPARE(list()->currentRow(), 0);
    QVERIFY(canvas()->image());
    QVERIFY(action(QStringLiteral("Load Mask"))->isEnabled());
    QVERIFY(action(QStringLiteral("Clear List"))->isEnabled());
    // After adding a folder, the window's file path is the chosen folder's parent, here the
    // temporary folder.
    QCOMPARE(window->windowFilePath(), QFileInfo(tmp->path()).canonicalFilePath());
}

void TstImageList::rememberedFolder()
{
    const QString year = path(QStringLiteral("photos/2014"));
    const QString first = writeImage(year + QStringLiteral("/a.png"),
                                     plainImage(QSize(32, 24), qRgb(10, 200, 10)));
    const QString second = writeImage(year + QStringLiteral("/b.png"),
                                      plainImage(QSize(32, 24), qRgb(200, 10, 10)));

    const auto folder = chooseInFileDialog(year);
    action(QStringLiteral("Add Folder Only"))->trigger();
    QVERIFY(folder->answered());
    // Choosing photos/2014 as a folder remembers photos, its parent.
    QCOMPARE(window->windowFilePath(), QFileInfo(path(QStringLiteral("photos"))).canonicalFilePath());

    // The next dialog starts there; adding images remembers their folder.
    list()->setCurrentRow(1);
    QString startedIn;
    {
        const auto chosen = chooseInFileDialog(second, &startedIn);
        action(QStringLiteral("Add Images"))->trigger();
        QVERIFY(chosen->answered());
    }
    // The Add Images dialog opened in the remembered folder, photos.
    QCOMPARE(startedIn, path(QStringLiteral("photos")));
    QCOMPARE(entries(), QStringList({first, second}));
    // Adding images remembers the folder they are in, here photos/2014.
    QCOMPARE(window->windowFilePath(), QFileInfo(year).canonicalFilePath());

    // A cancelled dialog adds nothing, keeps the folder and shows the first entry.
    list()->setCurrentRow(1);
    {
        // startedIn receives the folder the cancelled dialog opened in.
        const auto cancelled = cancelFileDialog(&startedIn);
        action(QStringLiteral("Add Images"))->trigger();
        QVERIFY(cancelled->answered());
    }
    QCOMPARE(startedIn, year);
    QCOMPARE(entries(), QStringList({first, second}));
    QCOMPARE(window->windowFilePath(), QFileInfo(year).canonicalFilePath());
    // Even cancelled, the action makes the first entry current again, so the canvas shows a's
    // colour.
    QCOMPARE(list()->currentRow(), 0);
    QCOMPARE(canvas()->image()->pixel(0, 0), qRgb(10, 200, 10));
}

void TstImageList::addPathsTakesFilesAndFolders()
{
    const QString notes = writeText(path(QStringLiteral("notes.txt")));
    const QString folder = path(QStringLiteral("dropped"));
    const QImage image = plainImage(QSize(32, 24), qRgb(60, 60, 200));
    const QString b = writeImage(folder + QStringLiteral("/b.png"), image);
    const QString a = writeImage(folder + QStringLiteral("/a.png"), image);
    // c.png lies in a subfolder and adding a folder this way does not descend, so it never becomes
    // an entry.
    writeImage(folder + QStringLiteral("/sub/c.png"), image);

    QString message;
    // The message box is answered when it comes up and its text is copied into message.
    const auto shown = answerMessage(&message);
    window->addPaths({notes, folder, path(QStringLiteral("nothing-here.png"))});
    QVERIFY(shown->answered());
    // Which file, and on a line of its own why.
    QCOMPARE(message.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Cannot read file %1.").arg(notes));
    QVERIFY2(!message.section(QLatin1Char('\n'), 1).isEmpty(), qPrintable(message));

    // The file is an entry whatever its name; the folder adds its own images.
    QCOMPARE(entries(), QStringList({notes, a, b}));
    QCOMPARE(list()->currentRow(), 0);
    // With the unreadable entry current there is no image, so the tools bar is hidden and Inpaint
    // is off, while list actions stay on.
    QVERIFY(!canvas()->image());
    QVERIFY(toolsToolBar()->isHidden());
    QVERIFY(action(QStringLiteral("Remove File"))->isEnabled());
    QVERIFY(action(QStringLiteral("Load Mask"))->isEnabled());
    QVERIFY(action(QStringLiteral("Clear List"))->isEnabled());
    QVERIFY(!action(QStringLiteral("Inpaint"))->isEnabled());
    QCOMPARE(window->windowFilePath(), QFileInfo(tmp->path()).canonicalFilePath());

    // Moving to a, a readable image, loads it and brings the tools bar back.
    list()->setCurrentRow(1);
    QVERIFY(canvas()->image());
    QVERIFY(toolsToolBar()->isVisible());
}

void TstImageList::removeCurrentEntry_data()
{
    QTest::addColumn<int>("current");
    // currentAfter is the row that must be current after the removal.
    QTest::addColumn<int>("currentAfter");
    // Either way the former fourth entry is shown.
    QTest::newRow("third of five") << 2 << 2;
    QTest::newRow("last of five") << 4 << 3;
}

void TstImageList::removeCurrentEntry()
{
    QFETCH(int, current);
    QFETCH(int, currentAfter);

    QStringList paths;
    QList<QRgb> colours;
    for (int i = 0; i < 5; ++i) {
        // Each i gives its own colour, for example (0, 255, 128) for 0.png and (120, 135, 128) for
        // 3.png, so the canvas pixel shows which file is loaded.
        colours << qRgb(40 * i, 255 - 40 * i, 128);
        paths << writeImage(path(QStringLiteral("%1.png").arg(i)), plainImage(QSize(32, 24), colours.last()));
    }
    window->addPaths(paths);
    list()->setCurrentRow(current);
    QCOMPARE(canvas()->image()->pixel(0, 0), colours.at(current));

    action(QStringLiteral("Remove File"))->trigger();
    paths.removeAt(current);
    QCOMPARE(entries(), paths);
    QCOMPARE(list()->currentRow(), currentAfter);
    // The current item's path, not just its row, must be 3.png in both rows.
    QCOMPARE(ImageList::pathOf(list()->currentItem()), path(QStringLiteral("3.png")));
    QVERIFY(canvas()->image());
    QCOMPARE(canvas()->image()->pixel(0, 0), colours.at(3));
    // Entries remain, so Remove File stays enabled.
    QVERIFY(action(QStringLiteral("Remove File"))->isEnabled());
}

void TstImageList::deleteKeyRemovesSelectedEntries()
{
    QStringList paths;
    QList<QRgb> colours;
    for (int i = 0; i < 5; ++i) {
        colours << qRgb(40 * i, 255 - 40 * i, 128);
        paths << writeImage(path(QStringLiteral("%1.png").arg(i)), plainImage(QSize(32, 24), colours.last()));
    }
    window->addPaths(paths);
    // Row 1 becomes current and rows 2 and 4 join the selection, three selected rows in all.
    list()->setCurrentRow(1);
    list()->item(2)->setSelected(true);
    list()->item(4)->setSelected(true);

    // Delete on the list, as Remove File's key: the three selected go, the
    // first entry left after the current one is shown.
    list()->setFocus();
    QTest::keyClick(list(), Qt::Key_Delete);
    // Rows 1, 2 and 4 go, leaving 0.png and 3.png; 3.png, the first left after the former current
    // row, is shown.
    QCOMPARE(entries(), QStringList({paths.at(0), paths.at(3)}));
    QCOMPARE(ImageList::pathOf(list()->currentItem()), paths.at(3));
    QCOMPARE(canvas()->image()->pixel(0, 0), colours.at(3));
    // Delete is one of Remove File's shortcuts, which is how the key reached it.
    QVERIFY(action(QStringLiteral("Remove File"))->shortcuts().contains(QKeySequence(QKeySequence::Delete)));
    // Triggered by hand with only 3.png current, the action removes it, leaving 0.png.
    action(QStringLiteral("Remove File"))->trigger();
    QCOMPARE(entries(), QStringList({paths.at(0)}));
}

void TstImageList::emptyListDisablesActions_data()
{
    QTest::addColumn<QString>("actionText");
    QTest::newRow("remove the only entry") << QStringLiteral("Remove File");
    QTest::newRow("clear the list") << QStringLiteral("Clear List");
}

void TstImageList::emptyListDisablesActions()
{
    QFETCH(QString, actionText);

    window->addPaths({writeImage(path(QStringLiteral("a.png")),
                                 plainImage(QSize(160, 120), qRgb(30, 30, 30)))});
    // A painted stroke makes the mask-dependent actions enabled before the list is emptied.
    stroke(QPoint(40, 60), QPoint(120, 60), 12);
    const QStringList dependent = {
        QStringLiteral("Remove File"), QStringLiteral("Load Mask"), QStringLiteral("Clear List"),
        QStringLiteral("Inpaint"), QStringLiteral("Clear Mask"), QStringLiteral("Save Mask"),
        QStringLiteral("Zoom In"), QStringLiteral("Zoom Out"), QStringLiteral("Normal View"),
        QStringLiteral("Zoom to Fit")};
    // Each failing action names itself in the message.
    for (const QString& text : dependent)
        QVERIFY2(action(text)->isEnabled(), qPrintable(text));
    QVERIFY(toolsToolBar()->isVisible());

    action(actionText)->trigger();
    QCOMPARE(list()->count(), 0);
    // Emptying the list drops the image and the mask layer as well.
    QVERIFY(!canvas()->image());
    QVERIFY(!canvas()->maskLayer());
    for (const QString& text : dependent)
        QVERIFY2(!action(text)->isEnabled(), qPrintable(text));
    QVERIFY(toolsToolBar()->isHidden());
}

void TstImageList::maskCarriesToImageOfSameSize()
{
    const QSize size(160, 120);
    window->addPaths({writeImage(path(QStringLiteral("a.png")), plainImage(size, qRgb(30, 60, 90))),
                      writeImage(path(QStringLiteral("b.png")), plainImage(size, qRgb(90, 60, 30)))});
    // Both images share one size, so the painted mask can follow to the second.
    stroke(QPoint(30, 30), QPoint(120, 90), 14);
    // A copy of the painted mask, to compare against once the second image is current.
    const QImage painted = *canvas()->maskLayer();
    QVERIFY(maskedPixels(painted) > 0);

    list()->setCurrentRow(1);
    QCOMPARE(canvas()->image()->pixel(0, 0), qRgb(90, 60, 30));
    // The mask carries over unchanged along with its single undo step, so Inpaint and Save Mask
    // stay enabled.
    COMPARE_LAYERS(*canvas()->maskLayer(), painted);
    QCOMPARE(canvas()->undoStack()->count(), 1);
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
    QVERIFY(action(QStringLiteral("Save Mask"))->isEnabled());

    // Undoing the carried stroke on the second image empties its mask and leaves nothing more to
    // undo.
    undoAction()->trigger();
    COMPARE_LAYERS(*canvas()->maskLayer(), emptyLayer(size));
    QVERIFY(!action(QStringLiteral("Inpaint"))->isEnabled());
    QVERIFY(!action(QStringLiteral("Clear Mask"))->isEnabled());
    QVERIFY(!undoAction()->isEnabled());
}

void TstImageList::otherSizeShowsMessage_data()
{
    // The size message must appear whether or not a mask was painted.
    QTest::addColumn<bool>("painted");
    QTest::newRow("with a mask") << true;
    QTest::newRow("without a mask") << false;
}

void TstImageList::otherSizeShowsMessage()
{
    QFETCH(bool, painted);

    // wide is 160 by 120 and tall 120 by 160: the same pixel count in the other orientation, which
    // still counts as another size.
    window->addPaths({writeImage(path(QStringLiteral("wide.png")),
                                 plainImage(QSize(160, 120), qRgb(30, 60, 90))),
                      writeImage(path(QStringLiteral("tall.png")),
                                 plainImage(QSize(120, 160), qRgb(90, 60, 30)))});
    if (painted)
        stroke(QPoint(30, 30), QPoint(110, 90), 14);

    QString message;
    const auto shown = answerMessage(&message);
    // Moving to the other size raises the message; the box is answered and its text copied.
    list()->setCurrentRow(1);
    QVERIFY(shown->answered());
    QCOMPARE(message, QStringLiteral("Tessaly can process images with the same size and orientation.\n"
                                     "If you have images with different sizes or orientation please "
                                     "process them separately."));
    // The second image is shown all the same, with a fresh empty mask of its own size and no undo
    // history.
    QCOMPARE(canvas()->image()->size(), QSize(120, 160));
    COMPARE_LAYERS(*canvas()->maskLayer(), emptyLayer(QSize(120, 160)));
    QCOMPARE(canvas()->undoStack()->count(), 0);
    for (const char* text : {"Inpaint", "Clear Mask", "Save Mask"})
        QVERIFY2(!action(QLatin1String(text))->isEnabled(), text);
    // Both entries stay in the list after the message.
    QCOMPARE(list()->count(), 2);
}

QTEST_MAIN(TstImageList)
#include "tst_imagelist.moc"
