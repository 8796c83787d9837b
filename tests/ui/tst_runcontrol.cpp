// Runs through the real main window: every destination mode with the files
// it writes, one job or several, cancelling and closing during a run, the
// report, and the checks before a run. Every modal dialog is answered from
// the event loop that runs it.
#include "windowfixture.h"

// Each slot below runs against the window that init builds and cleanup takes down. A slot whose
// name ends in _data feeds its test one row at a time through QFETCH, and init and cleanup run
// around every row, so each row starts with a new window.
class TstRunControl : public WindowFixture {
    Q_OBJECT

private slots:
    // initTestCase runs once before any slot. init and cleanup run before and after each slot and
    // each data row.
    void initTestCase() { initSuite(); }
    void init() { initWindow(); }
    void cleanup() { cleanupWindow(); }

    void inpaintWritesEveryImage_data();
    void inpaintWritesEveryImage();
    void cancelStopsTheRunAtOnce();
    void cancelKeepsEarlierResults_data();
    void cancelKeepsEarlierResults();
    void closingTheWindowEndsTheRun();
    void writeFailureIsShown();
    void cancelledSettingsAreRestored();
    void eachPhotoIsReported();
    void outputFolderOfTheListIsRefused_data();
    void outputFolderOfTheListIsRefused();
    void largeMaskAsksFirst_data();
    void largeMaskAsksFirst();
    void debugLinesOnlyWithDebug_data();
    void debugLinesOnlyWithDebug();
};

// ---- runs ----------------------------------------------------------------------

void TstRunControl::inpaintWritesEveryImage_data()
{
    // mode is the destination behaviour handed to the settings dialog: 0 writes over the photo, 1
    // writes a renamed copy beside it, and 2 writes into the out folder. The expected outputs
    // further down show this. byDialog picks whether the folder is listed through the file dialog
    // or through addPaths. jobs is the number of parallel jobs asked for.
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("byDialog");
    QTest::addColumn<int>("jobs");
    QTest::newRow("overwrite, folder dialog") << 0 << true << 1;
    QTest::newRow("rename, addPaths") << 1 << false << 1;
    QTest::newRow("into folder, folder dialog") << 2 << true << 1;
    // Several photos at once, as the command line's runner fills them: the
    // same files, written the same way.
    QTest::newRow("overwrite, two jobs") << 0 << false << 2;
    QTest::newRow("into folder, two jobs") << 2 << false << 2;
}

// The order matters. The samples are copied and listed, the stamp is masked, and the run is
// answered and waited for. Only then is it checked that the settings were stored, that each photo
// got its mark, that the window kept no layers, that each folder holds exactly the expected files,
// and that the pixels and metadata are right.
void TstRunControl::inpaintWritesEveryImage()
{
    QFETCH(int, mode);
    QFETCH(bool, byDialog);
    QFETCH(int, jobs);

    const QString photos = path(QStringLiteral("photos"));
    const QString out = path(QStringLiteral("out"));
    QDir().mkpath(photos);
    QDir().mkpath(out);
    const QStringList names = {QStringLiteral("bridge.jpg"), QStringLiteral("freespace.jpg"),
                               QStringLiteral("seeding.jpg")};
    QStringList sources;
    QList<QByteArray> sourceBytes;
    for (const QString& name : names) {
        const QString source = photos + QLatin1Char('/') + name;
        // QVERIFY returns from this function on failure, so a missing sample ends the row before
        // anything is listed.
        QVERIFY(QFile::copy(QStringLiteral(TESSALY_SAMPLES "/") + name, source));
        // Owner write permission is set so that mode 0 can replace the photo in place, even if the
        // copy kept read-only permissions.
        QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner);
        // The metadata is added before the bytes are kept, so the later unchanged-source
        // comparison includes it.
        addCameraMetadata(source);
        sources << source;
        sourceBytes << contents(source);
    }

    // Both ways of listing must give the same three entries in name order, with the first one
    // current.
    if (byDialog) {
        const auto folder = chooseInFileDialog(photos);
        action(QStringLiteral("Add Folder Only"))->trigger();
        QVERIFY(folder->answered());
    } else {
        window->addPaths({photos});
    }
    QCOMPARE(entries(), sources);
    QCOMPARE(list()->currentRow(), 0);
    QVERIFY(canvas()->image());
    QCOMPARE(canvas()->image()->size(), QSize(960, 540));

    // paintOverStamp may fail inside the helper, which only returns from the helper. The
    // currentTestFailed check stops this row there.
    paintOverStamp();
    if (QTest::currentTestFailed())
        return;
    QAction* inpaint = action(QStringLiteral("Inpaint"));
    QVERIFY(inpaint->isEnabled());
    // The mask's rectangle and a deep copy of its layer are taken before the run. In mode 0 they
    // show that the mask stays on the photo unchanged.
    const QRect maskRect = canvas()->maskRect();
    const QImage maskBefore = canvas()->maskLayer()->copy();

    QString message;
    // Any message box during the run would mark noMessage as answered. The text is kept so the
    // failure shows it.
    const auto noMessage = answerMessage(&message);
    const auto settings = answerSettings(mode, out, jobs);
    inpaint->trigger(); // returns when the progress dialog closes
    QVERIFY(settings->answered());
    // Only overwrite mode is expected to warn before the run.
    QCOMPARE(overwriteWarned, mode == 0);
    QTRY_VERIFY(!window->isRunning());
    QVERIFY(progressDialog()->isHidden());
    QVERIFY(inpaint->isEnabled());
    QVERIFY2(!noMessage->answered(), qPrintable(message));
    // The chosen mode is stored in the settings group, so the next run starts from it.
    QCOMPARE(QSettings().value(SettingsKeys::Group + QLatin1String("/")
                               + SettingsKeys::DestBehaviour).toInt(), mode);
    // The stored job count is clamped to the machine. For example, two jobs on a machine where
    // idealThreadCount is 1 store min(2, max(1, 1)) = 1. If idealThreadCount is -1 (unknown), max
    // still gives 1.
    QCOMPARE(QSettings().value(SettingsKeys::Group + QLatin1String("/")
                               + SettingsKeys::ParallelJobs).toInt(),
             std::min(jobs, std::max(1, QThread::idealThreadCount())));

    // The status bar and the list say what became of each photo.
    const int written = mark(tessaly::ImageOutcome::Written);
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Written: 3"));
    QCOMPARE(outcomeMarks(list()), QList<int>({written, written, written}));
    // The window keeps no copy of the run's photo-sized layers.
    QVERIFY(canvas()->maskLayer()->isDetached());
    QVERIFY(canvas()->donorLayer()->isDetached());

    // Only the results are new, under the names of the destination mode.
    QStringList outputs;
    // The photos folder keeps its sources, and rename mode adds one name per source. For example,
    // bridge.jpg gains bridge-inpainted.jpg. After sorting, that name comes before bridge.jpg,
    // because '-' sorts before '.'.
    QStringList expectedPhotos = names;
    QStringList expectedOut;
    for (const QString& name : names) {
        if (mode == 0) {
            outputs << photos + QLatin1Char('/') + name;
        } else if (mode == 1) {
            const QString renamed = QFileInfo(name).completeBaseName() + QStringLiteral("-inpainted.jpg");
            outputs << photos + QLatin1Char('/') + renamed;
            expectedPhotos << renamed;
        } else {
            outputs << out + QLatin1Char('/') + name;
            expectedOut << name;
        }
    }
    expectedPhotos.sort();
    QCOMPARE(filesIn(photos), expectedPhotos);
    QCOMPARE(filesIn(out), expectedOut);
    // This is skipped in mode 0, where the sources are the outputs and are meant to change.
    for (int i = 0; i < sources.size() && mode != 0; ++i)
        QVERIFY2(contents(sources.at(i)) == sourceBytes.at(i), qPrintable(sources.at(i)));

    // A photo written over shows as written, with the mask still on it.
    if (mode == 0) {
        // In mode 0 the output is the source's own path.
        tessaly::ExifMetadata scratch;
        const QImage result = tessaly::loadImage(outputs.at(0), scratch);
        QVERIFY(canvas()->image());
        // Shown for review, over the original, when the original was kept.
        const QImage& shown =
            canvas()->hasResultLayer() ? canvas()->resultLayer() : *canvas()->image();
        QVERIFY(shown == result.convertToFormat(canvas()->image()->format()));
        COMPARE_LAYERS(*canvas()->maskLayer(), maskBefore);
    }

    // A 16-pixel margin on every side. A mask rectangle of (100, 100, 40×20) becomes (84, 84,
    // 72×52), which keeps the edges of the filled area out of the far comparison.
    const QRect nearMask = maskRect.adjusted(-16, -16, 16, 16);
    for (int i = 0; i < outputs.size(); ++i) {
        const QString& output = outputs.at(i);
        // Both images are converted to RGB32 so that the pixel comparisons see the same format.
        const QImage result = QImage(output).convertToFormat(QImage::Format_RGB32);
        const QImage original = QImage(QStringLiteral(TESSALY_SAMPLES "/") + names.at(i))
                                    .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(result.size(), original.size());
        // Away from the mask the result is the source written again at the
        // run's JPEG quality; under the stamp the picture is new.
        const double far = worstBlockOutside(result, jpegRoundTrip(original, 80), nearMask);
        // Only pixels where the stamp mask is at least half opaque (alpha 128 or more) count.
        // Their mean difference must exceed 10.0, so the stamp was really filled.
        const double underStamp = meanDifference(result, original, [this](int x, int y) {
            return qAlpha(stampMask.pixel(x, y)) >= 128;
        });
        QVERIFY2(far < 1.0, qPrintable(QStringLiteral("%1: a block away from the mask differs by %2")
                                           .arg(output).arg(far)));
        QVERIFY2(underStamp > 10.0, qPrintable(QStringLiteral("%1: the stamp changed by %2 only")
                                                   .arg(output).arg(underStamp)));

        // Each output must be stored upright (orientation 1), keep the camera make and model added
        // before the run, and carry exactly these two IPTC entries.
        const Metadata metadata = metadataOf(output);
        QCOMPARE(metadata.orientation, QStringLiteral("1"));
        QCOMPARE(metadata.make, QStringLiteral("Larkspur"));
        QCOMPARE(metadata.model, QStringLiteral("LS-7 Field"));
        QCOMPARE(metadata.iptc, QStringList({QStringLiteral("Iptc.Envelope.CharacterSet=UTF-8"),
                                             QStringLiteral("Iptc.Application2.Program=Tessaly")}));
    }
}

// prepareLongRun returns an empty string on failure. As the output names and marks show, the run
// covers five photos, gen1 to gen5.
void TstRunControl::cancelStopsTheRunAtOnce()
{
    const QString folder = prepareLongRun();
    QVERIFY(!folder.isEmpty());
    QAction* inpaint = action(QStringLiteral("Inpaint"));
    QVERIFY(inpaint->isEnabled());
    // The progress dialog's maximum is expected to be 100 steps per level, for as many levels as
    // the mask's pixel rectangle needs.
    const int levels = tessaly::levelCountFor(tessaly::toPixelRect(canvas()->maskRect()));
    auto output = [&folder](int i) { return folder + QStringLiteral("/gen%1-inpainted.jpg").arg(i); };

    // With holdWorker set, the dialog is answered only once firstProgress is non-negative, that
    // is, once the worker has reported a first value for the first photo.
    holdWorker = true;
    int shownValue = -1;
    int shownMaximum = -1;
    const auto cancel = whenShown<QProgressDialog>(
        [&](QProgressDialog* dialog) {
            // Queued events are delivered first, so the dialog's value includes the value the
            // worker posted before it was held.
            QCoreApplication::sendPostedEvents(); // the report posted before the worker stopped
            shownValue = dialog->value();
            shownMaximum = dialog->maximum();
            clickButton(dialog, QStringLiteral("Cancel"));
        },
        [this](QProgressDialog*) { return firstProgress >= 0; });
    const auto settings = answerSettings(1);
    // trigger returns once the progress dialog closes, which here happens at the click on Cancel.
    inpaint->trigger();

    // The dialog has gone while the worker still has the first image in hand.
    QVERIFY(settings->answered());
    QVERIFY(cancel->answered());
    QCOMPARE(shownValue, firstProgress.load());
    QCOMPARE(shownMaximum, levels * 100);
    QVERIFY(progressDialog()->isHidden());
    // The dialog is gone but the run is not: the held worker still has the first photo, and
    // Inpaint stays disabled until it stops.
    QVERIFY(window->isRunning());
    QVERIFY(!inpaint->isEnabled());
    QVERIFY(!QFile::exists(output(1)));
    // The run holds the part of the layers it needs; the window no copy of them.
    QVERIFY(canvas()->maskLayer()->isDetached());
    QVERIFY(canvas()->donorLayer()->isDetached());

    // A value the worker sent before it saw the cancel does not bring the
    // dialog back (one that is to show at once, whatever its estimate).
    progressDialog()->setMinimumDuration(0);
    emit window->progress(1);
    QCoreApplication::processEvents();
    QVERIFY(progressDialog()->isHidden());

    // Mask changes meanwhile do not enable Inpaint, nor can a run start.
    undoAction()->trigger();
    QVERIFY(!canvas()->maskRect().isValid());
    redoAction()->trigger();
    QVERIFY(canvas()->maskRect().isValid());
    QVERIFY(!inpaint->isEnabled());
    {
        // Calling the inpaint slot directly gets around the disabled action. A settings dialog
        // that never shows means the window refuses a second run. The block ends the watcher
        // before the report is awaited.
        const auto secondRun = whenShown<SettingsDlg>([](SettingsDlg* dialog) { dialog->reject(); });
        QMetaObject::invokeMethod(window, "inpaint");
        QVERIFY(!secondRun->answered());
    }

    Report report;
    const auto reported = answerReport(&report);
    // QTRY_VERIFY waits 5 s by default. The held worker is given 20 s to wind down once released.
    releaseWorker();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), 20000);
    QTRY_VERIFY(reported->answered());
    QVERIFY(inpaint->isEnabled());
    // The photo in hand was filled only in part: it is never written.
    for (int i = 1; i <= 5; ++i)
        QVERIFY2(!QFile::exists(output(i)), qPrintable(output(i)));
    // Five photos: the one in hand is interrupted and the other four are not started, so nothing
    // is written. Only the interrupted photo gets a detail line.
    QCOMPARE(report.summary, QStringLiteral("Written: 0, Interrupted: 1, Not started: 4"));
    QCOMPARE(report.details.size(), 1);
    QVERIFY2(report.details.at(0).startsWith(QStringLiteral("Interrupted: ") + folder
                                             + QStringLiteral("/gen1.jpg")),
             qPrintable(report.details.at(0)));
    const int notStarted = mark(tessaly::ImageOutcome::NotStarted);
    QCOMPARE(outcomeMarks(list()), QList<int>({mark(tessaly::ImageOutcome::Interrupted),
                                               notStarted, notStarted, notStarted, notStarted}));
}

void TstRunControl::cancelKeepsEarlierResults_data()
{
    // For example, with 3: the worker is held once gen3-inpainted.jpg exists, which is at gen4's
    // first value. The expected label is then "Processing File 4 of 5" and gen4.jpg, and the
    // summary is "Written: 3, Interrupted: 1, Not started: 1".
    QTest::addColumn<int>("written"); // photos written before the cancel
    QTest::newRow("during the second photo") << 1;
    QTest::newRow("during the fourth photo") << 3;
}

void TstRunControl::cancelKeepsEarlierResults()
{
    QFETCH(int, written);
    const QString folder = prepareLongRun();
    QVERIFY(!folder.isEmpty());
    auto output = [&folder](int i) { return folder + QStringLiteral("/gen%1-inpainted.jpg").arg(i); };

    // Held at the first value of the photo after the last one to be written.
    holdWorker = true;
    // The predicate copies output and written, so it can be called from the worker after this
    // statement. Its output copy still refers to folder, which lives until the test ends.
    holdWhen = [output, written] { return QFile::exists(output(written)); };
    QString label;
    const auto cancel = whenShown<QProgressDialog>(
        [&](QProgressDialog* dialog) {
            QCoreApplication::sendPostedEvents(); // the reports posted before the hold
            label = dialog->labelText();
            clickButton(dialog, QStringLiteral("Cancel"));
        },
        [this](QProgressDialog*) { return firstProgress >= 0; });
    const auto settings = answerSettings(1);
    Report report;
    const auto reported = answerReport(&report);
    action(QStringLiteral("Inpaint"))->trigger();
    QVERIFY(cancel->answered());
    releaseWorker();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), 20000);
    QTRY_VERIFY(reported->answered());

    // The dialog said which photo of how many was in hand, by name, and,
    // with photos behind it, the time left for the batch.
    const QStringList lines = label.split(QLatin1Char('\n'));
    // The lines are the photo's position, its file name, and the time left for the batch.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("Processing File %1 of 5").arg(written + 1));
    QCOMPARE(lines.at(1), QStringLiteral("gen%1.jpg").arg(written + 1));
    // The time left is minutes, then two-digit seconds, such as "About 1:05 left".
    QVERIFY2(QRegularExpression(QStringLiteral("^About \\d+:\\d\\d left$")).match(lines.at(2)).hasMatch(),
             qPrintable(lines.at(2)));

    for (int i = 1; i <= 5; ++i)
        QCOMPARE(QFile::exists(output(i)), i <= written);
    QCOMPARE(report.summary, QStringLiteral("Written: %1, Interrupted: 1, Not started: %2")
                                 .arg(written)
                                 .arg(4 - written));
    // The expected marks are: Written before the cancel point, Interrupted at it, and NotStarted
    // after it.
    QList<int> marks;
    for (int i = 0; i < 5; ++i)
        marks << mark(i < written    ? tessaly::ImageOutcome::Written
                      : i == written ? tessaly::ImageOutcome::Interrupted
                                     : tessaly::ImageOutcome::NotStarted);
    QCOMPARE(outcomeMarks(list()), marks);
    // The tool tip's last line tells the outcome, below the folder and size.
    QCOMPARE(list()->item(0)->toolTip().section(QLatin1Char('\n'), -1),
             QStringLiteral("Written: ") + output(1));
}

void TstRunControl::closingTheWindowEndsTheRun()
{
    const QString folder = prepareLongRun();
    QVERIFY(!folder.isEmpty());
    auto output = [&folder](int i) { return folder + QStringLiteral("/gen%1-inpainted.jpg").arg(i); };

    // The worker is let go only once the window is asked to close, so it is
    // still filling the first image when the window handles the close.
    CloseWatcher watcher([this] { releaseWorker(); });
    window->installEventFilter(&watcher);
    holdWorker = true;
    // Each flag starts at the value that fails, so a callback that never runs cannot pass the
    // test.
    bool closed = false;
    bool workerFinished = false;
    bool anyWritten = true;
    const auto close = whenShown<QProgressDialog>(
        [&](QProgressDialog*) {
            closed = window->close();
            // workerThread is read atomically. It may be null if no worker thread was recorded,
            // and that reads as not finished.
            workerFinished = workerThread.load() && workerThread.load()->isFinished();
            anyWritten = false;
            for (int i = 1; i <= 5; ++i)
                anyWritten = anyWritten || QFile::exists(output(i));
        },
        [this](QProgressDialog*) { return firstProgress >= 0; });
    const auto settings = answerSettings(1);
    Report report;
    const auto reported = answerReport(&report);
    action(QStringLiteral("Inpaint"))->trigger();

    QVERIFY(close->answered());
    QVERIFY(closed);
    QVERIFY(workerFinished); // close() returned after the worker had finished
    QVERIFY(!anyWritten);    // the first photo was interrupted, the others not begun
    // window is a guarded pointer that turns null once the window is deleted.
    QTRY_VERIFY(window.isNull()); // the window deletes itself when closed
    QVERIFY(!reported->answered()); // a closed window reports nothing
}

// The run writes into a folder that does not exist, in into-folder mode (2), so every photo fails
// to be written.
void TstRunControl::writeFailureIsShown()
{
    // Three photos that cannot be written: one report that names each file
    // and why, not a box per photo.
    QStringList sources;
    for (int i = 1; i <= 3; ++i) {
        sources << path(QStringLiteral("seeding%1.jpg").arg(i));
        QVERIFY(QFile::copy(QStringLiteral(TESSALY_SAMPLES "/seeding.jpg"), sources.last()));
    }
    window->addPaths(sources);
    paintOverStamp();
    if (QTest::currentTestFailed())
        return;
    const QString missing = path(QStringLiteral("missing"));

    QString message;
    const auto noMessage = answerMessage(&message);
    Report report;
    // QPointer reads null if the report's parent has been deleted by the time it is compared.
    QPointer<QWidget> reportParent;
    bool onGuiThread = false;
    int reports = 0;
    const auto shown = whenShown<RunReportDlg>([&](RunReportDlg* dialog) {
        ++reports;
        report.summary = dialog->summaryLabel->text();
        report.details = dialog->detailsView->toPlainText().split(QLatin1Char('\n'));
        reportParent = dialog->parentWidget();
        // The run's work is done off the GUI thread, but the report dialog must be created on it.
        onGuiThread = dialog->thread() == QCoreApplication::instance()->thread();
        dialog->okButton->click();
    });
    const auto settings = answerSettings(2, missing);
    action(QStringLiteral("Inpaint"))->trigger();
    QTRY_VERIFY(shown->answered());
    QTRY_VERIFY(!window->isRunning());
    // All three failures are collected into a single report dialog.
    QCOMPARE(reports, 1);
    QVERIFY2(!noMessage->answered(), qPrintable(message));
    QCOMPARE(reportParent.data(), static_cast<QWidget*>(window.data()));
    QVERIFY(onGuiThread);
    QCOMPARE(report.summary, QStringLiteral("Written: 0, Not written: 3"));
    QCOMPARE(window->statusBar()->currentMessage(), report.summary);
    QCOMPARE(report.details.size(), 3);
    for (int i = 0; i < 3; ++i) {
        // The expected path joins the folder and the file name with QDir::separator(), which is
        // '/' on Unix and '\' on Windows, as the window would write it.
        const QString which = QStringLiteral("Cannot write file %1.")
                                  .arg(missing + QDir::separator()
                                       + QStringLiteral("seeding%1.jpg").arg(i + 1));
        const QString& line = report.details.at(i);
        // Which file, and after it why.
        QVERIFY2(line.startsWith(which + QLatin1Char(' ')) && line.size() > which.size() + 1,
                 qPrintable(line));
        // Each entry keeps its outcome in the item's OutcomeRole data, and that is what the list's
        // marks are read from.
        QCOMPARE(list()->item(i)->data(RunReport::OutcomeRole).toInt(),
                 mark(tessaly::ImageOutcome::NotWritten));
    }
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
    // A failed run does not create the missing folder.
    QVERIFY(!QFileInfo::exists(missing));
    // Nothing besides the three sources appears in the suite's temporary folder.
    QCOMPARE(filesIn(tmp->path()), QStringList({QStringLiteral("seeding1.jpg"),
                                                QStringLiteral("seeding2.jpg"),
                                                QStringLiteral("seeding3.jpg")}));
}

// The values are written in a block so that the QSettings object is destroyed, and its values
// saved, before createWindow reads them.
void TstRunControl::cancelledSettingsAreRestored()
{
    {
        QSettings settings;
        settings.beginGroup(SettingsKeys::Group);
        settings.setValue(SettingsKeys::MarkerSize, 35);
        settings.setValue(SettingsKeys::JpegQuality, 65);
        settings.setValue(SettingsKeys::DestBehaviour, 1);
    }
    // A new window is made so that it starts from the stored marker size, quality and destination
    // mode.
    createWindow();
    QCOMPARE(markerSizeBox()->slider->value(), 35);
    const QString image = writeImage(path(QStringLiteral("a.png")),
                                     plainImage(QSize(160, 120), qRgb(90, 120, 60)));
    window->addPaths({image});
    stroke(QPoint(40, 60), QPoint(120, 60), 12);
    // The marker size is changed in the window only. Cancelling the run must bring back the stored
    // 35.
    markerSizeBox()->slider->setValue(120);
    QCOMPARE(window->findChild<MarkerTool*>()->markerSize(), 120);

    // Quality, folder and destination choice are all changed in the dialog, and then it is
    // cancelled. None of these changes may survive.
    const auto settings = whenShown<SettingsDlg>([](SettingsDlg* dialog) {
        dialog->qualityControl->slider->setValue(30);
        dialog->folderEdit->setText(QStringLiteral("/elsewhere"));
        dialog->folderChoice->click();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    // The progress dialog must never show, because cancelling the settings dialog starts no run.
    const auto progress = whenShown<QProgressDialog>([](QProgressDialog* dialog) { dialog->cancel(); });
    action(QStringLiteral("Inpaint"))->trigger();
    QVERIFY(settings->answered());

    QCOMPARE(markerSizeBox()->slider->value(), 35);
    QCOMPARE(window->findChild<MarkerTool*>()->markerSize(), 35);
    QCOMPARE(settingsDlg()->jpegQuality(), 65);
    QCOMPARE(settingsDlg()->destBehaviour(), 1);
    // The typed folder is dropped, so the stored destination path stays empty.
    QCOMPARE(settingsDlg()->destPath(), QString());
    QCOMPARE(QSettings().value(SettingsKeys::Group + QLatin1String("/")
                               + SettingsKeys::MarkerSize).toInt(), 35);
    QVERIFY(!progress->answered());
    QVERIFY(!window->isRunning());
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
    // Only the source remains in the folder: no output was written.
    QCOMPARE(filesIn(tmp->path()), QStringList{QStringLiteral("a.png")});
}

void TstRunControl::eachPhotoIsReported()
{
    // A photo of the mask's size, one of another size, a text file and a
    // JPEG file cut short: one report names each that was not written, and why.
    const QSize size(160, 120);
    const QString a = writeImage(path(QStringLiteral("a.png")), texturedImage(size, 1));
    const QString other = writeImage(path(QStringLiteral("other.png")), texturedImage(QSize(120, 160), 2));
    const QString notes = writeText(path(QStringLiteral("notes.jpg")));
    const QString cut = path(QStringLiteral("cut.jpg"));
    {
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        // A whole JPEG is encoded in memory at quality 90. Only its first three fifths are written
        // to disk, so a 10000-byte encoding keeps 6000 bytes.
        QVERIFY(texturedImage(size, 3).save(&buffer, "JPEG", 90));
        QFile file(cut);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jpeg.left(jpeg.size() * 3 / 5));
    }
    // The entries keep the order in which the paths were given.
    window->addPaths({a, other, notes, cut});
    QCOMPARE(entries(), QStringList({a, other, notes, cut}));
    stroke(QPoint(40, 60), QPoint(120, 60), 12);

    // The view shows what could be decoded of the cut file, and says it is damaged.
    list()->setCurrentRow(3);
    QVERIFY(canvas()->image());
    QVERIFY2(window->statusBar()->currentMessage().startsWith(cut + QStringLiteral(" is damaged")),
             qPrintable(window->statusBar()->currentMessage()));
    // The cut file has the mask's size, so the mask stays on it.
    QVERIFY(canvas()->maskRect().isValid()); // the mask came along

    QString message;
    const auto noMessage = answerMessage(&message);
    Report report;
    const auto reported = answerReport(&report);
    const auto settings = answerSettings(1);
    action(QStringLiteral("Inpaint"))->trigger();
    QTRY_VERIFY(reported->answered());
    QTRY_VERIFY(!window->isRunning());
    QVERIFY2(!noMessage->answered(), qPrintable(message));

    // The written photo gets no detail line, so there are three lines: the other-size photo, then
    // the two unreadable files, in list order.
    QCOMPARE(report.summary, QStringLiteral("Written: 1, Passed over (other size): 1, Unreadable: 2"));
    QCOMPARE(report.details.size(), 3);
    QVERIFY2(report.details.at(0).startsWith(QStringLiteral("Passed over (other size): ") + other
                                             + QStringLiteral(" (")),
             qPrintable(report.details.at(0)));
    for (int i = 1; i <= 2; ++i) {
        const QString which = QStringLiteral("Cannot read file %1.").arg(i == 1 ? notes : cut);
        const QString& line = report.details.at(i);
        QVERIFY2(line.startsWith(which + QLatin1Char(' ')) && line.size() > which.size() + 1,
                 qPrintable(line));
    }
    QCOMPARE(outcomeMarks(list()),
             QList<int>({mark(tessaly::ImageOutcome::Written), mark(tessaly::ImageOutcome::OtherSize),
                         mark(tessaly::ImageOutcome::Unreadable), mark(tessaly::ImageOutcome::Unreadable)}));
    // Only one file is new. Rename mode keeps the source's extension, so a.png becomes
    // a-inpainted.png.
    QCOMPARE(filesIn(tmp->path()),
             QStringList({QStringLiteral("a-inpainted.png"), QStringLiteral("a.png"),
                          QStringLiteral("cut.jpg"), QStringLiteral("notes.jpg"),
                          QStringLiteral("other.png")}));
}

void TstRunControl::outputFolderOfTheListIsRefused_data()
{
    // Each spelling is appended to the photos' path and names that same folder: as it is, with a
    // trailing slash, and by way of its parent.
    QTest::addColumn<QString>("spelling"); // the output folder, relative to the photos' folder
    QTest::newRow("the photos' folder") << QString();
    QTest::newRow("with a trailing slash") << QStringLiteral("/");
    QTest::newRow("through its parent") << QStringLiteral("/../photos");
}

// Writing into the folder the photos came from is refused before any run. The message names the
// folder as it was typed, no progress is shown, and no file changes.
void TstRunControl::outputFolderOfTheListIsRefused()
{
    QFETCH(QString, spelling);
    const QString photos = path(QStringLiteral("photos"));
    const QString a = writeImage(photos + QStringLiteral("/a.png"), texturedImage(QSize(160, 120), 1));
    const QString b = writeImage(photos + QStringLiteral("/b.png"), texturedImage(QSize(160, 120), 2));
    const QByteArray before = contents(a) + contents(b);
    window->addPaths({a, b});
    stroke(QPoint(40, 60), QPoint(120, 60), 12);

    const QString folder = photos + spelling;
    QString message;
    const auto refused = answerMessage(&message);
    const auto settings = answerSettings(2, folder);
    const auto progress = whenShown<QProgressDialog>([](QProgressDialog* dialog) { dialog->cancel(); });
    action(QStringLiteral("Inpaint"))->trigger();
    QVERIFY(settings->answered());
    QTRY_VERIFY(refused->answered());
    QVERIFY2(message.contains(folder), qPrintable(message));
    QVERIFY(!progress->answered());
    QVERIFY(!window->isRunning());
    QCOMPARE(contents(a) + contents(b), before);
    QCOMPARE(filesIn(photos), QStringList({QStringLiteral("a.png"), QStringLiteral("b.png")}));
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
}

// 120×120 of a 160×120 image is 14400 of 19200 pixels, which is 75%, and a question is asked.
// 80×120 is 9600 pixels, which is 50%, and nothing is asked.
void TstRunControl::largeMaskAsksFirst_data()
{
    QTest::addColumn<QRect>("masked");
    QTest::addColumn<QString>("answer"); // the button pressed, or none when nothing is asked
    QTest::addColumn<bool>("runs");
    QTest::newRow("three quarters, Cancel") << QRect(0, 0, 120, 120) << QStringLiteral("Cancel") << false;
    QTest::newRow("three quarters, Inpaint") << QRect(0, 0, 120, 120) << QStringLiteral("Inpaint") << true;
    QTest::newRow("half: not asked") << QRect(0, 0, 80, 120) << QString() << true;
}

void TstRunControl::largeMaskAsksFirst()
{
    QFETCH(QRect, masked);
    QFETCH(QString, answer);
    QFETCH(bool, runs);
    const QSize size(160, 120);
    window->addPaths({writeImage(path(QStringLiteral("a.png")), texturedImage(size, 1))});
    // The mask is set directly, as a full rectangle, so its share of the image is exact.
    canvas()->setMask(layerWithRect(size, masked));
    QCOMPARE(canvas()->maskRect(), masked);

    QString question;
    const auto asked = whenShown<MessageDlg>([&](MessageDlg* dialog) {
        question = dialog->textLabel->text();
        clickButton(dialog, answer);
    });
    bool settingsShown = false;
    // Rejecting the settings dialog ends the attempt. Reaching that dialog is enough to show that
    // the run would have started.
    const auto settings = whenShown<SettingsDlg>([&](SettingsDlg* dialog) {
        settingsShown = true;
        dialog->reject(); // no run is needed to know that it would start
    });
    action(QStringLiteral("Inpaint"))->trigger();
    // The question is expected only in the rows that name a button to press.
    QCOMPARE(asked->answered(), !answer.isEmpty());
    if (!answer.isEmpty())
        QVERIFY2(question.contains(QStringLiteral("75%")), qPrintable(question));
    QCOMPARE(settingsShown, runs);
    QVERIFY(!window->isRunning());
}

void TstRunControl::debugLinesOnlyWithDebug_data()
{
    QTest::addColumn<bool>("debug");
    QTest::newRow("Debug off") << false;
    QTest::newRow("Debug on") << true;
}

namespace {

// The lock guards debugLines, because the message handler may be called from the worker thread
// while the test reads the list.
QMutex debugLinesLock;
QStringList debugLines; ///< QtDebugMsg texts, from any thread

// Only debug messages are collected. Warnings and other types are dropped.
void collectDebugLine(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg)
        return;
    QMutexLocker lock(&debugLinesLock);
    debugLines << text;
}

} // namespace

void TstRunControl::debugLinesOnlyWithDebug()
{
    QFETCH(bool, debug);
    // Debug is stored before createWindow, so the new window starts with it.
    QSettings().setValue(SettingsKeys::Group + QLatin1Char('/') + SettingsKeys::Debug, debug);
    createWindow();

    // A photo and a file the reader refuses, as the run meets them.
    const QString a = writeImage(path(QStringLiteral("a.png")), texturedImage(QSize(160, 120), 1));
    const QString notes = writeText(path(QStringLiteral("notes.jpg")));
    window->addPaths({a, notes});
    stroke(QPoint(40, 60), QPoint(120, 60), 12);

    debugLines.clear();
    // The handler is installed only for the run, and the previous one is put back after it.
    const QtMessageHandler previous = qInstallMessageHandler(collectDebugLine);
    Report report;
    const auto reported = answerReport(&report);
    const auto settings = answerSettings(1);
    action(QStringLiteral("Inpaint"))->trigger();
    QTRY_VERIFY(reported->answered());
    QTRY_VERIFY(!window->isRunning());
    // The lock is taken after the handler is restored, so a late message already inside
    // collectDebugLine finishes before the list is read.
    qInstallMessageHandler(previous);

    QMutexLocker lock(&debugLinesLock);
    if (debug) {
        // With Debug on, at least one line must contain the timing text. With it off, the run must
        // log no debug line at all.
        QVERIFY2(!debugLines.filter(QStringLiteral("inpaint took")).isEmpty(),
                 qPrintable(debugLines.join(QLatin1Char('\n'))));
    } else {
        QVERIFY2(debugLines.isEmpty(), qPrintable(debugLines.join(QLatin1Char('\n'))));
    }
}

// QTEST_MAIN creates the application and runs every slot in order. The moc include supplies the
// meta-object code for a Q_OBJECT class declared in this file.
QTEST_MAIN(TstRunControl)
#include "tst_runcontrol.moc"
