// Mask files through the real main window, and editing there: saving and
// loading masks, what is refused and why, undo after a load, the mask held
// over entries it cannot apply to, and the settings dialog cancelled mid-edit.
#include "windowfixture.h"

#include "engine/samplingarea.h"

// Drives the real main window through the WindowFixture helpers. Each test adds photos by path,
// paints with stroke(), and triggers window actions by their text. Before each trigger it arranges
// answerers for the file dialogs and message boxes that action will open, then checks that each
// one was actually answered. Results are read from the canvas: its mask layer, sampling layer,
// mask and sampling rects, and undo stack, compared against snapshots taken before the action.
// QtTest runs initTestCase once, and init and cleanup around every test function and every data
// row; a _data slot's rows reach the slot of the same name through QFETCH.
class TstMaskFiles : public WindowFixture {
    Q_OBJECT

private slots:
    // Called once before any test; init and cleanup below run around every data row of every test,
    // so each row gets its own initWindow and cleanupWindow.
    void initTestCase() { initSuite(); }
    void init() { initWindow(); }
    void cleanup() { cleanupWindow(); }

    void savedMaskLoadsBack();
    // Each _data slot builds a table whose rows each run the slot of the same name once.
    void loadMaskFormats_data();
    void loadMaskFormats();
    void loadMaskRefused_data();
    void loadMaskRefused();
    void loadMaskWithoutImage();
    void undoAfterLoadMaskRestoresPaintedMask();
    void saveMaskNames_data();
    void saveMaskNames();
    void saveMaskFailureIsReported();
    void wholeMaskSavedLoadsBack();
    void samplingAreaGoesWithTheMaskFile();
    void samplingFileThatCannotBeUsedIsNamed_data();
    void samplingFileThatCannotBeUsedIsNamed();
    void samplingAreaFollowsTheMaskToTheNextPhoto();

    // Editing in the window.
    void maskWaitsOverEntriesItCannotApplyTo_data();
    void maskWaitsOverEntriesItCannotApplyTo();
    void strokeHoldsUndoAndSizeKeys_data();
    void strokeHoldsUndoAndSizeKeys();
    void cancelledSettingsKeepTheToolsCursor_data();
    void cancelledSettingsKeepTheToolsCursor();
    void cancelledSettingsShowAStoredDestinationOutOfRange_data();
    void cancelledSettingsShowAStoredDestinationOutOfRange();
};

// ---- mask files -----------------------------------------------------------------

void TstMaskFiles::savedMaskLoadsBack()
{
    // Every test photo is 160 × 120 unless a test picks another size; masks compared against it
    // must match.
    const QSize size(160, 120);
    window->addPaths({writeImage(path(QStringLiteral("a.png")), plainImage(size, qRgb(0, 90, 0)))});
    // Two strokes of different widths, so the round trip is checked on an irregular mask and not a
    // plain box.
    stroke(QPoint(20, 20), QPoint(140, 100), 17);
    stroke(QPoint(20, 100), QPoint(60, 90), 5);
    // Snapshot taken before saving, so both the written file and the reloaded layer are compared
    // against the painted mask.
    const QImage painted = *canvas()->maskLayer();

    const QString file = path(QStringLiteral("saved-mask.png"));
    {
        // The answerer lives only inside these braces, and the load step below arranges its own.
        const auto saved = chooseInFileDialog(file);
        action(QStringLiteral("Save Mask"))->trigger();
        // answered() proves the dialog really opened; without it, a Save Mask that showed no
        // dialog would pass unnoticed.
        QVERIFY(saved->answered());
    }
    // Opaque red where masked, transparent elsewhere, at the image's size.
    const QImage written = QImage(file).convertToFormat(QImage::Format_ARGB32);
    COMPARE_LAYERS(written, painted);

    // Cleared first, so a mask seen after loading cannot be what was left over from painting.
    action(QStringLiteral("Clear Mask"))->trigger();
    QCOMPARE(maskedPixels(*canvas()->maskLayer()), 0);
    // Counted after the clear, so the check below isolates the step that Load Mask adds.
    const int steps = canvas()->undoStack()->count();
    {
        const auto loaded = chooseInFileDialog(file);
        action(QStringLiteral("Load Mask"))->trigger();
        QVERIFY(loaded->answered());
    }
    COMPARE_LAYERS(*canvas()->maskLayer(), painted);
    // Loading the file adds exactly one undo step on top of the clear.
    QCOMPARE(canvas()->undoStack()->count(), steps + 1);
    QVERIFY(undoAction()->isEnabled());
    // A new step has just been pushed, so there is nothing to redo.
    QVERIFY(!redoAction()->isEnabled());
    // Inpaint is enabled again because the loaded mask is not empty.
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
}

void TstMaskFiles::loadMaskFormats_data()
{
    // Every row marks the same rectangle in its own pixel format, and loadMaskFormats expects that
    // same layer from each of them.
    QTest::addColumn<QImage>("file");
    const QSize size(160, 120);
    // Spans x 50..89 and y 30..49, because QRect's right() and bottom() are inclusive and the
    // loops below use <=.
    const QRect rect(50, 30, 40, 20);

    // The first row is the canvas's own layer format with Masked pixels, the form Save Mask
    // writes.
    QImage own = emptyLayer(size);
    QImage grey(size, QImage::Format_Grayscale8);
    // Black everywhere outside the rectangle, so only the white pixels should become masked.
    grey.fill(0);
    QImage rgb = plainImage(size, qRgb(0, 0, 0));
    QImage palette(size, QImage::Format_Indexed8);
    // Index 0 is black and index 1 is white; filling with 0 gives a black background.
    palette.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    palette.fill(0);
    QImage halfTransparent(size, QImage::Format_ARGB32);
    // The background is white at alpha 40 and the rectangle is white at alpha 200; the row comment
    // below says which one counts as masked.
    halfTransparent.fill(qRgba(255, 255, 255, 40));
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            own.setPixel(x, y, Masked);
            grey.setPixel(x, y, qRgb(255, 255, 255));
            rgb.setPixel(x, y, qRgb(255, 255, 255));
            palette.setPixel(x, y, 1);
            halfTransparent.setPixel(x, y, qRgba(255, 255, 255, 200));
        }
    }
    // The row names say what each file holds; all rows share the rectangle built above.
    QTest::newRow("Save Mask's red on transparent") << own;
    QTest::newRow("white on black, grey") << grey;
    QTest::newRow("white on black, palette") << palette;
    QTest::newRow("white on black, opaque colour") << rgb;
    // Read as it looks over black: faint white is not masked, strong white is.
    QTest::newRow("translucent white, as over black") << halfTransparent;
}

void TstMaskFiles::loadMaskFormats()
{
    QFETCH(QImage, file);

    const QSize size(160, 120);
    // The photo is the same size as every mask file, so no row can be refused for its size.
    window->addPaths({writeImage(path(QStringLiteral("a.png")), plainImage(size, qRgb(0, 0, 90)))});
    // Every row is written as PNG under the same name, whatever the image's own format.
    const QString maskFile = writeImage(path(QStringLiteral("mask.png")), file, "PNG");
    const auto loaded = chooseInFileDialog(maskFile);
    action(QStringLiteral("Load Mask"))->trigger();
    QVERIFY(loaded->answered());
    // Each row must give the same layer, whatever format or transparency the file used.
    COMPARE_LAYERS(*canvas()->maskLayer(), layerWithRect(size, QRect(50, 30, 40, 20)));
    // The mask rect must be exactly the marked rectangle, with no margin added.
    QCOMPARE(canvas()->maskRect(), QRect(50, 30, 40, 20));
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
}

void TstMaskFiles::loadMaskRefused_data()
{
    // true writes a real PNG with width and height swapped; false writes a text file that only
    // carries a .png name.
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("message"); // %1: the mask file
    // Compared in full: the mask's size comes first, then the photo's, each written as width ×
    // height.
    QTest::newRow("other size") << true
                                << "Mask size not equal image size.\nThe mask is 120 × 160 pixels, "
                                   "the image 160 × 120 pixels.";
    // Only a prefix: the reason that follows the newline is not fixed, and %1 becomes the file's
    // path.
    QTest::newRow("not an image") << false << "Cannot read file %1.\n";
}

void TstMaskFiles::loadMaskRefused()
{
    QFETCH(bool, image);
    QFETCH(QString, message);

    window->addPaths({writeImage(path(QStringLiteral("a.png")),
                                 plainImage(QSize(160, 120), qRgb(0, 0, 90)))});
    // A painted mask already exists, so the refusal must leave it untouched.
    stroke(QPoint(20, 20), QPoint(60, 20), 9);
    const QImage painted = *canvas()->maskLayer();
    const int steps = canvas()->undoStack()->count();
    // 120 × 160 holds as many pixels as 160 × 120, so the size check is the only thing that can
    // refuse this file.
    const QString maskFile = image
        ? writeImage(path(QStringLiteral("turned.png")), layerWithRect(QSize(120, 160), QRect(5, 5, 50, 50)))
        : writeText(path(QStringLiteral("text.png")));

    QString shownText;
    // Both answerers are arranged before the trigger, because the dialogs open while the action
    // runs.
    const auto shown = answerMessage(&shownText);
    const auto loaded = chooseInFileDialog(maskFile);
    action(QStringLiteral("Load Mask"))->trigger();
    QVERIFY(loaded->answered());
    QVERIFY(shown->answered());
    // Another size names both; a file that is no image says so, and why.
    const QString expected = message.arg(maskFile);
    if (image)
        QCOMPARE(shownText, expected);
    else
        QVERIFY2(shownText.startsWith(expected) && shownText.size() > expected.size(),
                 qPrintable(shownText));
    // After a refusal the painted mask and the undo stack are both exactly as before.
    COMPARE_LAYERS(*canvas()->maskLayer(), painted);
    QCOMPARE(canvas()->undoStack()->count(), steps);
}

void TstMaskFiles::loadMaskWithoutImage()
{
    // A text file under an image name: adding it fails, so the canvas gets no image.
    const QString notes = writeText(path(QStringLiteral("notes.jpg")));
    {
        QString message;
        const auto shown = answerMessage(&message);
        window->addPaths({notes});
        QVERIFY(shown->answered());
        // Only the first line is compared, because what follows gives the reason and is not fixed.
        QCOMPARE(message.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Cannot read file %1.").arg(notes));
    }
    // The action stays enabled without an image; it is the action itself that refuses.
    QVERIFY(action(QStringLiteral("Load Mask"))->isEnabled());

    QString message;
    const auto shown = answerMessage(&message);
    // If a file dialog did open, it would be cancelled; answered() being false below proves that
    // none was shown.
    const auto fileDialog = cancelFileDialog();
    action(QStringLiteral("Load Mask"))->trigger();
    QVERIFY(shown->answered());
    QCOMPARE(message, QStringLiteral("You must first add image."));
    QVERIFY(!fileDialog->answered());
    // The failed add left the canvas without an image.
    QVERIFY(!canvas()->image());
}

void TstMaskFiles::undoAfterLoadMaskRestoresPaintedMask()
{
    const QSize size(160, 120);
    window->addPaths({writeImage(path(QStringLiteral("a.png")), plainImage(size, qRgb(0, 90, 90)))});
    // The stroke runs diagonally and lies away from the file's rectangle, so each state can be
    // told apart from the other.
    stroke(QPoint(15, 20), QPoint(70, 100), 15);
    const QImage painted = *canvas()->maskLayer();
    // The file's mask lies elsewhere: loading it replaces the painted one.
    const QImage fileMask = layerWithRect(size, QRect(100, 10, 50, 30));
    const QString maskFile = writeImage(path(QStringLiteral("mask.png")), fileMask);

    {
        const auto loaded = chooseInFileDialog(maskFile);
        action(QStringLiteral("Load Mask"))->trigger();
        QVERIFY(loaded->answered());
    }
    COMPARE_LAYERS(*canvas()->maskLayer(), fileMask);
    // Undo brings back the painted stroke, not an empty layer, so the load replaced the mask as
    // one step.
    undoAction()->trigger();
    COMPARE_LAYERS(*canvas()->maskLayer(), painted);
    // Inpaint stays enabled, because the mask restored by undo is not empty.
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
    // Redo applies the loaded file's mask again.
    redoAction()->trigger();
    COMPARE_LAYERS(*canvas()->maskLayer(), fileMask);
}

void TstMaskFiles::saveMaskNames_data()
{
    QTest::addColumn<QString>("typed");   // empty: the proposed name as it is
    QTest::addColumn<QString>("written"); // empty: the proposed name with ".png"
    QTest::addColumn<QString>("replace"); // the answer when that file is there; empty: it is not

    // Empty typed and written mean the dialog's proposed name is accepted as shown, and ".png" is
    // expected to be added to it.
    QTest::newRow("the proposal") << QString() << QString() << QString();
    // In these two rows shoot-mask.png already exists, so the replace question is answered Yes or
    // No.
    QTest::newRow("the proposal, its .png there, Yes") << QString() << QString() << "Yes";
    QTest::newRow("the proposal, its .png there, No") << QString() << QString() << "No";
    QTest::newRow("no suffix") << "mask" << "mask.png" << QString();
    // A name that already ends in .png, in either case, is written as typed, without a second
    // suffix.
    QTest::newRow(".png") << "mask.png" << "mask.png" << QString();
    QTest::newRow(".PNG") << "MASK.PNG" << "MASK.PNG" << QString();
    // The text after the dot is not an image format, so ".png" is still added.
    QTest::newRow("a dot, no image format") << "trip.2014-mask" << "trip.2014-mask.png" << QString();
}

void TstMaskFiles::saveMaskNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, replace);

    const QSize size(160, 120);
    // The photo lies in the "shoot" folder, which is the folder the proposal is built from.
    window->addPaths({writeImage(path(QStringLiteral("shoot/a.png")), plainImage(size, qRgb(0, 90, 0)))});
    // The proposal is the remembered folder's name with "-mask", beside it.
    window->setWindowFilePath(path(QStringLiteral("shoot")));
    // Bytes the pre-existing file holds; after a No they must still be there, and after a Yes they
    // must be gone.
    const QByteArray before("not replaced");
    // The file is created only for the rows that answer the replace question.
    if (!replace.isEmpty()) {
        QFile there(path(QStringLiteral("shoot-mask.png")));
        QVERIFY(there.open(QIODevice::WriteOnly));
        there.write(before);
    }
    stroke(QPoint(20, 20), QPoint(140, 100), 17);
    const QImage painted = *canvas()->maskLayer();

    QString proposal;
    // Records the proposal as the dialog's folder joined with the name field, then types the row's
    // name, if there is one, as a full path before accepting.
    const auto saved = whenShown<QFileDialog>([&proposal, typed, this](QFileDialog* dialog) {
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        proposal = QDir(dialog->directory()).filePath(name->text());
        if (!typed.isEmpty()) {
            if (auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView")))
                view->clearSelection();
            name->setText(path(typed));
        }
        static_cast<QDialog*>(dialog)->accept();
    });
    QString message;
    const auto shown = answerMessage(&message);
    QString question;
    // Answers whatever question appears with the row's Yes or No; the rows without a file must
    // never reach this box.
    const auto asked = whenShown<QMessageBox>([&question, replace](QMessageBox* box) {
        question = box->text();
        box->button(replace == QLatin1String("Yes") ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    action(QStringLiteral("Save Mask"))->trigger();
    QVERIFY(saved->answered());
    // No error is expected; if one is shown anyway, its text is printed.
    QVERIFY2(!shown->answered(), qPrintable(message));
    // The proposal carries no suffix; ".png" is added only when the file is written.
    QCOMPARE(proposal, path(QStringLiteral("shoot-mask")));

    // Rows with an empty written column expect the proposal with ".png"; the others expect the
    // row's own name beside the photo's folder.
    const QString file = written.isEmpty() ? proposal + QStringLiteral(".png") : path(written);
    // The dialog asked about the name as typed: the one written is asked about.
    QCOMPARE(asked->answered(), !replace.isEmpty());
    if (!replace.isEmpty())
        QCOMPARE(question, QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(file));
    // After No the old file keeps its bytes and nothing more is checked.
    if (replace == QLatin1String("No")) {
        QCOMPARE(contents(file), before);
        return;
    }
    QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    // The file must read as PNG even when the name has an upper-case suffix or no image suffix at
    // all.
    QCOMPARE(QImageReader(file).format(), QByteArray("png"));
    COMPARE_LAYERS(QImage(file).convertToFormat(QImage::Format_ARGB32), painted);
}

void TstMaskFiles::saveMaskFailureIsReported()
{
    window->addPaths({writeImage(path(QStringLiteral("a.png")),
                                 plainImage(QSize(160, 120), qRgb(0, 90, 0)))});
    // A mask is painted so that Save Mask has something to write.
    stroke(QPoint(20, 20), QPoint(140, 100), 17);
    // A folder that is not there: nothing can be written into it.
    const QString file = path(QStringLiteral("missing/mask.png"));

    QString message;
    const auto shown = answerMessage(&message);
    const auto saved = chooseInFileDialog(file);
    action(QStringLiteral("Save Mask"))->trigger();
    QVERIFY(saved->answered());
    // The write failure is reported in a message box.
    QVERIFY(shown->answered());
    const QString head = QStringLiteral("Cannot write file %1.\n").arg(file);
    // The head names the file; some reason must follow it.
    QVERIFY2(message.startsWith(head) && message.size() > head.size(), qPrintable(message));
    // The failed save left no file behind.
    QVERIFY(!QFileInfo::exists(file));
}

// Save Mask writes opaque red and nothing transparent when every pixel is
// masked: the file still reads back whole.
void TstMaskFiles::wholeMaskSavedLoadsBack()
{
    const QSize size(60, 40);
    window->addPaths({writeImage(path(QStringLiteral("a.png")), plainImage(size, qRgb(0, 90, 0)))});
    // Every pixel of the photo is masked.
    const QImage whole = layerWithRect(size, QRect(QPoint(0, 0), size));
    // The mask is set directly on the canvas, with no stroke involved.
    canvas()->setMask(whole);
    COMPARE_LAYERS(*canvas()->maskLayer(), whole);

    const QString file = path(QStringLiteral("whole.png"));
    {
        const auto saved = chooseInFileDialog(file);
        action(QStringLiteral("Save Mask"))->trigger();
        QVERIFY(saved->answered());
    }
    action(QStringLiteral("Clear Mask"))->trigger();
    QCOMPARE(maskedPixels(*canvas()->maskLayer()), 0);
    {
        const auto loaded = chooseInFileDialog(file);
        action(QStringLiteral("Load Mask"))->trigger();
        QVERIFY(loaded->answered());
    }
    COMPARE_LAYERS(*canvas()->maskLayer(), whole);
    // The mask rect covers the whole image, from (0, 0) to 60 × 40.
    QCOMPARE(canvas()->maskRect(), QRect(QPoint(0, 0), size));
}

void TstMaskFiles::maskWaitsOverEntriesItCannotApplyTo_data()
{
    QTest::addColumn<QString>("between"); // u: an unreadable file, t: a photo of another size
    QTest::addColumn<bool>("paintedBetween"); // a mask painted on the photos of another size
    // Whether the mask painted on the first photo shows up again on the last one.
    QTest::addColumn<bool>("comesBack");

    // Each letter of the first column adds one entry between the first and last photos, in the
    // order given.
    QTest::newRow("unreadable") << "u" << false << true;
    QTest::newRow("another size") << "t" << false << true;
    QTest::newRow("another size, then unreadable") << "tu" << false << true;
    QTest::newRow("unreadable, then another size") << "ut" << false << true;
    QTest::newRow("two of another size") << "tt" << false << true;
    // The user's newer mask wins; it cannot apply to the last photo either.
    QTest::newRow("painted on another size") << "t" << true << false;
}

void TstMaskFiles::maskWaitsOverEntriesItCannotApplyTo()
{
    QFETCH(QString, between);
    QFETCH(bool, paintedBetween);
    QFETCH(bool, comesBack);

    const QSize size(160, 120);
    QStringList paths{writeImage(path(QStringLiteral("first.png")), plainImage(size, qRgb(30, 60, 90)))};
    // The index goes into each name, so repeated letters still give separate files.
    for (int i = 0; i < between.size(); ++i)
        paths << (between.at(i) == QLatin1Char('u')
                      ? writeText(path(QStringLiteral("bad%1.jpg").arg(i)))
                      : writeImage(path(QStringLiteral("tall%1.png").arg(i)),
                                   plainImage(QSize(120, 160), qRgb(90, 60, 30))));
    paths << writeImage(path(QStringLiteral("last.png")), plainImage(size, qRgb(60, 90, 30)));
    window->addPaths(paths);
    // Every path is kept as an entry, unreadable ones included.
    QCOMPARE(entries().size(), paths.size());
    // Painted on the photo shown after adding, which is the first one.
    stroke(QPoint(30, 30), QPoint(120, 90), 14);
    const QImage painted = *canvas()->maskLayer();
    QVERIFY(maskedPixels(painted) > 0);

    // Every entry between says why the mask is not on it.
    for (int row = 1; row <= between.size(); ++row) {
        QString message;
        const auto shown = answerMessage(&message);
        list()->setCurrentRow(row);
        QVERIFY2(shown->answered(), qPrintable(entries().at(row)));
        // Only entries with an image are painted on, which means the tall photos; the stroke stays
        // inside 120 × 160.
        if (paintedBetween && canvas()->image())
            stroke(QPoint(20, 20), QPoint(100, 140), 9);
    }

    QString message;
    const auto shown = answerMessage(&message);
    list()->setCurrentRow(between.size() + 1);
    // The corner pixel's colour confirms that the last photo is the one shown.
    QCOMPARE(canvas()->image()->pixel(0, 0), qRgb(60, 90, 30));
    // A message appears on the last photo only when the mask does not carry over to it.
    QCOMPARE(shown->answered(), !comesBack);
    if (!comesBack) {
        COMPARE_LAYERS(*canvas()->maskLayer(), emptyLayer(size));
        return;
    }
    COMPARE_LAYERS(*canvas()->maskLayer(), painted);
    // The carried mask arrives on the last photo as a single undo step.
    QCOMPARE(canvas()->undoStack()->count(), 1);
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
    undoAction()->trigger();
    // Undoing that step leaves the last photo without a mask.
    COMPARE_LAYERS(*canvas()->maskLayer(), emptyLayer(size));

    // Back on the first photo the mask is the one the last photo had.
    list()->setCurrentRow(0);
    COMPARE_LAYERS(*canvas()->maskLayer(), emptyLayer(size));
}

void TstMaskFiles::strokeHoldsUndoAndSizeKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("redoable"); // a step undone before the stroke
    QTest::addColumn<int>("sizeAfter");

    const QKeySequence undo(QKeySequence::Undo);
    const QKeySequence redo(QKeySequence::Redo);
    // Split the first combination of the platform's standard sequence into its key and its
    // modifiers, so the rows follow the local Undo and Redo bindings.
    const auto keyOf = [](const QKeySequence& sequence) {
        return static_cast<int>(static_cast<unsigned>(sequence[0]) & ~unsigned(Qt::KeyboardModifierMask));
    };
    const auto modifiersOf = [](const QKeySequence& sequence) {
        return static_cast<int>(static_cast<unsigned>(sequence[0]) & unsigned(Qt::KeyboardModifierMask));
    };
    // Undo and Redo leave the marker size at the 10 the strokes use; ] raises it to 20 and [
    // lowers it to 1.
    QTest::newRow("Undo") << keyOf(undo) << modifiersOf(undo) << false << 10;
    QTest::newRow("Redo") << keyOf(redo) << modifiersOf(redo) << true << 10;
    QTest::newRow("]") << int(Qt::Key_BracketRight) << 0 << false << 20;
    QTest::newRow("[") << int(Qt::Key_BracketLeft) << 0 << false << 1;
}

void TstMaskFiles::strokeHoldsUndoAndSizeKeys()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, redoable);
    QFETCH(int, sizeAfter);

    const QSize size(200, 150);
    window->addPaths({writeImage(path(QStringLiteral("a.png")), plainImage(size, qRgb(0, 60, 90)))});
    // The keys are window shortcuts: they need the window to be active.
    QApplication::setActiveWindow(window);
    stroke(QPoint(20, 20), QPoint(180, 20), 10);
    const QImage first = *canvas()->maskLayer();
    // A second stroke that is undone leaves a step to redo, so the Redo row has something the key
    // could wrongly apply.
    if (redoable) {
        stroke(QPoint(20, 130), QPoint(180, 130), 10);
        undoAction()->trigger();
        QVERIFY(redoAction()->isEnabled());
    }

    ScribbleArea* area = canvas();
    // Mouse events need widget coordinates; the stroke runs across y 75 of the image.
    const QPoint from = area->imageToWidget(QPoint(30, 75));
    const QPoint to = area->imageToWidget(QPoint(170, 75));
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, from);
    // The button is still held, so the stroke is in progress.
    QTest::mouseEvent(QTest::MouseMove, area, Qt::NoButton, Qt::NoModifier, (from + to) / 2);
    // While a stroke is held, neither Undo nor Redo is available.
    QVERIFY(!undoAction()->isEnabled());
    QVERIFY(!redoAction()->isEnabled());
    // The key arrives in the middle of the stroke.
    QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::mouseEvent(QTest::MouseMove, area, Qt::NoButton, Qt::NoModifier, to);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, to);

    // The key changed nothing of the stroke or of the steps before it.
    const QImage mask = *canvas()->maskLayer();
    // Every masked pixel lies inside the canvas's mask rect.
    QVERIFY(canvas()->maskRect().contains(canvastest::boundsOf(mask, Masked)));
    // The held stroke, 10 pixels wide from its press to its release.
    const QRect held = canvastest::boundsOf(mask.copy(0, 40, 200, 70), Masked).translated(0, 40);
    // 6 pixels of slack is half the 10-pixel width plus one; a height of at least 9 shows the
    // stroke kept its width.
    QVERIFY2(held.top() >= 75 - 6 && held.bottom() <= 75 + 6 && held.left() >= 30 - 6
                 && held.right() <= 170 + 6 && held.height() >= 9,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(held.x()).arg(held.y()).arg(held.width()).arg(held.height())));
    // Two steps: the first stroke and the held stroke. Pushing a new step onto a QUndoStack drops
    // any undone step, so the Redo row has only two as well.
    QCOMPARE(canvas()->undoStack()->count(), 2);
    QVERIFY(undoAction()->isEnabled());
    QVERIFY(!redoAction()->isEnabled());
    undoAction()->trigger();
    // The first undo removes only the held stroke; the second leaves the layer empty.
    COMPARE_LAYERS(*canvas()->maskLayer(), first);
    undoAction()->trigger();
    COMPARE_LAYERS(*canvas()->maskLayer(), emptyLayer(size));
    // A size key takes effect for the next stroke.
    QCOMPARE(markerSizeBox()->slider->value(), sizeAfter);
    QCOMPARE(window->findChild<MarkerTool*>()->markerSize(), sizeAfter);
}

void TstMaskFiles::cancelledSettingsKeepTheToolsCursor_data()
{
    QTest::addColumn<QString>("tool");
    QTest::newRow("Lasso") << "Lasso";
    QTest::newRow("Polygonal Lasso") << "Polygonal Lasso";
    QTest::newRow("Magic Wand") << "Magic Wand";
    QTest::newRow("Marker") << "Marker";
}

void TstMaskFiles::cancelledSettingsKeepTheToolsCursor()
{
    QFETCH(QString, tool);

    window->addPaths({writeImage(path(QStringLiteral("a.png")),
                                 plainImage(QSize(160, 120), qRgb(90, 120, 60)))});
    // A mask is painted so that Inpaint is enabled and opens the settings.
    stroke(QPoint(40, 60), QPoint(120, 60), 12);
    action(tool)->trigger();
    // Records whether the tool set a cursor of its own on the canvas, and that cursor's shape.
    const bool ownCursor = canvas()->testAttribute(Qt::WA_SetCursor);
    const Qt::CursorShape shape = canvas()->cursor().shape();

    // Inpaint opens the settings dialog first; cancelling it must leave the canvas cursor as the
    // tool set it.
    const auto settings = whenShown<SettingsDlg>([](SettingsDlg* dialog) {
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    action(QStringLiteral("Inpaint"))->trigger();
    QVERIFY(settings->answered());

    QCOMPARE(canvas()->testAttribute(Qt::WA_SetCursor), ownCursor);
    QCOMPARE(canvas()->cursor().shape(), shape);
}

void TstMaskFiles::cancelledSettingsShowAStoredDestinationOutOfRange_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("chosen");
    // Both stored values lie outside the three choices; each row then picks a choice in the dialog
    // before cancelling.
    QTest::newRow("7, folder chosen") << 7 << 2;
    QTest::newRow("-1, rename chosen") << -1 << 1;
}

void TstMaskFiles::cancelledSettingsShowAStoredDestinationOutOfRange()
{
    QFETCH(int, stored);
    QFETCH(int, chosen);
    {
        // Written in its own scope, so the QSettings destructor stores the value before the window
        // below reads it.
        QSettings settings;
        settings.beginGroup(SettingsKeys::Group);
        settings.setValue(SettingsKeys::DestBehaviour, stored);
    }
    // A window built after the value is stored, so it starts from that value.
    createWindow();
    // True when none of the three destination buttons is checked.
    const auto none = [this] {
        return !settingsDlg()->overwriteChoice->isChecked() && !settingsDlg()->renameChoice->isChecked()
            && !settingsDlg()->folderChoice->isChecked();
    };
    // An out-of-range stored value checks no button.
    QVERIFY(none());
    window->addPaths({writeImage(path(QStringLiteral("a.png")),
                                 plainImage(QSize(160, 120), qRgb(90, 120, 60)))});
    stroke(QPoint(40, 60), QPoint(120, 60), 12);

    const auto settings = whenShown<SettingsDlg>([chosen](SettingsDlg* dialog) {
        // Changes the folder text and clicks a choice, and then throws both away with Cancel.
        dialog->folderEdit->setText(QStringLiteral("/elsewhere"));
        (chosen == 2 ? dialog->folderChoice : dialog->renameChoice)->click();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    action(QStringLiteral("Inpaint"))->trigger();
    QVERIFY(settings->answered());
    // After the cancel, the buttons show the stored value again, which checks none of them.
    QVERIFY(none());
    QCOMPARE(settingsDlg()->destBehaviour(), 1); // never overwrite unasked
    // The cancel stored nothing: the settings still hold the out-of-range value.
    QCOMPARE(QSettings().value(SettingsKeys::Group + QLatin1String("/")
                               + SettingsKeys::DestBehaviour).toInt(), stored);
}

// Builds the test's main. The slots defined below it are declared in the class, so their place
// after the macro does not matter.
QTEST_MAIN(TstMaskFiles)

// ---- the sampling area with the mask -------------------------------------------

namespace {

// A sampling layer: copy from @p copyFrom, never copy from @p never.
QImage samplingLayer(const QSize& size, const QRect& copyFrom, const QRect& never)
{
    // Pixels are set one at a time: copyFrom wins where the two rects overlap, and everything else
    // becomes 0.
    QImage layer(size, QImage::Format_ARGB32);
    layer.fill(0);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            layer.setPixel(x, y, copyFrom.contains(x, y) ? tessaly::CopyFromValue
                                 : never.contains(x, y)  ? tessaly::NeverCopyValue
                                                         : 0u);
    return layer;
}

} // namespace

void TstMaskFiles::samplingAreaGoesWithTheMaskFile()
{
    const QSize size(160, 120);
    window->addPaths({writeImage(path(QStringLiteral("a.png")), plainImage(size, qRgb(0, 90, 0)))});
    stroke(QPoint(60, 60), QPoint(90, 60), 9);
    const QImage painted = *canvas()->maskLayer();
    // A rectangle to copy from and a rectangle never to copy from, in separate corners away from
    // the stroke.
    const QImage sampling = samplingLayer(size, QRect(5, 5, 40, 20), QRect(100, 90, 30, 20));
    canvas()->setSamplingLayer(sampling);

    const QString file = path(QStringLiteral("with-sampling.png"));
    // The sampling file's name is the mask file's name with ".sample" before ".png".
    const QString samplingFile = path(QStringLiteral("with-sampling.sample.png"));
    {
        const auto saved = chooseInFileDialog(file);
        action(QStringLiteral("Save Mask"))->trigger();
        QVERIFY(saved->answered());
    }
    // The mask file is the plain mask; the sampling area is beside it.
    COMPARE_LAYERS(QImage(file).convertToFormat(QImage::Format_ARGB32), painted);
    COMPARE_LAYERS(QImage(samplingFile).convertToFormat(QImage::Format_ARGB32), sampling);

    // Sampling is cleared before loading, so the sampling seen afterwards must have come from the
    // file.
    canvas()->setSamplingLayer(QImage());
    action(QStringLiteral("Clear Mask"))->trigger();
    const int steps = canvas()->undoStack()->count();
    {
        const auto loaded = chooseInFileDialog(file);
        action(QStringLiteral("Load Mask"))->trigger();
        QVERIFY(loaded->answered());
    }
    COMPARE_LAYERS(*canvas()->maskLayer(), painted);
    COMPARE_LAYERS(*canvas()->samplingLayer(), sampling);
    // Mask and sampling came back as one step, and go as one.
    QCOMPARE(canvas()->undoStack()->count(), steps + 1);
    // One undo removes both the mask and the sampling that came with it.
    canvas()->undoStack()->undo();
    QCOMPARE(maskedPixels(*canvas()->maskLayer()), 0);
    QVERIFY(!canvas()->samplingRect().isValid());
    // Redo brings both back before the next part of the test.
    canvas()->undoStack()->redo();

    // Saved again without sampling (the mask file gone meanwhile, so that
    // nobody is asked to replace it): the old sampling file goes too, so
    // that it never comes back with this mask.
    canvas()->setSamplingLayer(QImage());
    QVERIFY(QFile::remove(file));
    {
        const auto saved = chooseInFileDialog(file);
        action(QStringLiteral("Save Mask"))->trigger();
        QVERIFY(saved->answered());
    }
    // Saving without sampling removed the earlier sampling file.
    QVERIFY(!QFileInfo::exists(samplingFile));
    // A mask file without one loads as the band alone, over painted sampling.
    canvas()->setSamplingLayer(sampling);
    {
        const auto loaded = chooseInFileDialog(file);
        action(QStringLiteral("Load Mask"))->trigger();
        QVERIFY(loaded->answered());
    }
    COMPARE_LAYERS(*canvas()->maskLayer(), painted);
    QVERIFY(!canvas()->samplingRect().isValid());
}

void TstMaskFiles::samplingFileThatCannotBeUsedIsNamed_data()
{
    QTest::addColumn<QByteArray>("contents"); // empty: a PNG of another size
    QTest::addColumn<QString>("says");
    // An empty text is contained in every string, so this row checks only that the file is named.
    QTest::newRow("not an image") << QByteArray("not an image") << QString();
    QTest::newRow("another size") << QByteArray()
                                  << QStringLiteral("it is 20 × 10 pixels, the image 160 × 120 "
                                                    "pixels.");
}

void TstMaskFiles::samplingFileThatCannotBeUsedIsNamed()
{
    QFETCH(QByteArray, contents);
    QFETCH(QString, says);
    const QSize size(160, 120);
    window->addPaths({writeImage(path(QStringLiteral("a.png")), plainImage(size, qRgb(0, 90, 0)))});
    const QString file = path(QStringLiteral("m.png"));
    // A 20 × 10 masked block at (50, 50), written in the mask file's own form.
    QImage mask(size, QImage::Format_ARGB32);
    mask.fill(0);
    for (int y = 50; y < 60; ++y)
        for (int x = 50; x < 70; ++x)
            mask.setPixel(x, y, tessaly::MaskValue);
    QVERIFY(mask.save(file));
    const QString samplingFile = path(QStringLiteral("m.sample.png"));
    if (contents.isEmpty()) {
        // The sampling file is a valid image of 20 × 10, smaller than the photo.
        QVERIFY(samplingLayer(QSize(20, 10), QRect(0, 0, 5, 5), QRect()).save(samplingFile));
    } else {
        QFile bad(samplingFile);
        QVERIFY(bad.open(QIODevice::WriteOnly));
        bad.write(contents);
    }

    QString message;
    {
        const auto shown = answerMessage(&message);
        const auto loaded = chooseInFileDialog(file);
        action(QStringLiteral("Load Mask"))->trigger();
        QVERIFY(loaded->answered());
        QVERIFY(shown->answered());
    }
    // The mask is loaded; the message names the file left out, and why.
    COMPARE_LAYERS(*canvas()->maskLayer(), mask);
    QVERIFY(!canvas()->samplingRect().isValid());
    // The message must name the sampling file that was refused, together with the row's reason.
    QVERIFY2(message.contains(samplingFile), qPrintable(message));
    QVERIFY2(message.contains(says), qPrintable(message));
}

void TstMaskFiles::samplingAreaFollowsTheMaskToTheNextPhoto()
{
    const QSize size(160, 120);
    window->addPaths({writeImage(path(QStringLiteral("a.png")), plainImage(size, qRgb(0, 90, 0))),
                      writeImage(path(QStringLiteral("b.png")), plainImage(size, qRgb(90, 0, 0)))});
    stroke(QPoint(60, 60), QPoint(90, 60), 9);
    // An empty QRect contains no point, so this sampling has no never-copy part.
    const QImage sampling = samplingLayer(size, QRect(5, 5, 40, 20), QRect());
    canvas()->setSamplingLayer(sampling);
    // The second photo is the same size, so the mask and its sampling carry over to it.
    list()->setCurrentRow(1);
    COMPARE_LAYERS(*canvas()->samplingLayer(), sampling);
    // The carried sampling still has a valid rect on the new photo.
    QVERIFY(canvas()->samplingRect().isValid());
}

#include "tst_maskfiles.moc"
