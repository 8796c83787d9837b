// Going through a run's results in the window and taking them back: a run on
// the selected entries only, a written entry shown as written over its photo
// as it was before, Revert in every destination mode, its refusals, and a
// revert by a window made after the run (the log is all it has). The Trash
// and the run log live in the suite's own temporary home.
#include "windowfixture.h"

#include "app/runlog.h"
#include "ui/imagelist.h"

#include <QSignalSpy>

class TstReview : public WindowFixture {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void inpaintSelectedWritesOnlyTheSelected();
    void inpaintSelectedNeedsASelectionAndAMask();
    void overwritingAResultAgainAsksFirst_data();
    void overwritingAResultAgainAsksFirst();
    void writtenEntryShowsResultOverOriginal_data();
    void writtenEntryShowsResultOverOriginal();
    void revertTakesBackEachSelected_data();
    void revertTakesBackEachSelected();
    void refusedRevertSaysWhy_data();
    void refusedRevertSaysWhy();
    void revertAfterRestart();

private:
    /// The three samples copied into photos/ and listed, a pristine copy of
    /// each kept in pristine/, and the stamp painted over on the first.
    void listSamples();
    /// Runs Inpaint (or Inpaint selected) in @p mode and waits for its end;
    /// @p report receives the run's report, when one is expected.
    void run(const QString& actionText, int mode, Report* report = nullptr);
    /// Selects the entries of @p rows (the first of them current).
    void select(const QList<int>& rows);
    QString outputOf(int row, int mode) const;
    /// The photo at @p path upright, in the canvas's format.
    static QImage pixelsOf(const QString& path);

    std::unique_ptr<QTemporaryDir> home;
    QStringList sources;
    QStringList pristine;
};

void TstReview::initTestCase()
{
    // The Trash and the run log are under the home: never the user's own.
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
    qputenv("HOME", QFile::encodeName(home->path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home->filePath(QStringLiteral("data"))));
    initSuite();
}

void TstReview::init()
{
    QFile::remove(tessaly::RunLog::defaultPath());
    QDir(home->filePath(QStringLiteral("data/Trash"))).removeRecursively();
    initWindow();
}

void TstReview::cleanup()
{
    cleanupWindow();
}

void TstReview::listSamples()
{
    sources.clear();
    pristine.clear();
    QDir().mkpath(path(QStringLiteral("out")));
    for (const char* name : {"bridge.jpg", "freespace.jpg", "seeding.jpg"}) {
        const QString source = path(QStringLiteral("photos/") + QLatin1String(name));
        const QString copy = path(QStringLiteral("pristine/") + QLatin1String(name));
        QDir().mkpath(QFileInfo(source).absolutePath());
        QDir().mkpath(QFileInfo(copy).absolutePath());
        QVERIFY(QFile::copy(QStringLiteral(TESSALY_SAMPLES "/") + QLatin1String(name), source));
        QVERIFY(QFile::copy(source, copy));
        QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner);
        sources << source;
        pristine << copy;
    }
    window->addPaths({path(QStringLiteral("photos"))});
    QCOMPARE(qobject_cast<ImageList*>(list())->paths(), sources);
    QVERIFY(canvas()->image());
    paintOverStamp();
}

void TstReview::run(const QString& actionText, int mode, Report* report)
{
    QAction* start = action(actionText);
    QVERIFY(start);
    QVERIFY(start->isEnabled());
    Report unexpected;
    const auto reported = answerReport(report ? report : &unexpected);
    const auto settings = answerSettings(mode, path(QStringLiteral("out")));
    start->trigger(); // returns when the progress dialog closes
    QVERIFY(settings->answered());
    QTRY_VERIFY(!window->isRunning());
    QVERIFY2(reported->answered() == (report != nullptr),
             qPrintable(unexpected.details.join(QLatin1Char('\n'))));
}

void TstReview::select(const QList<int>& rows)
{
    list()->setCurrentRow(rows.first(), QItemSelectionModel::ClearAndSelect);
    for (int row : rows)
        list()->item(row)->setSelected(true);
}

QString TstReview::outputOf(int row, int mode) const
{
    const QFileInfo source(sources.at(row));
    if (mode == 0)
        return source.filePath();
    if (mode == 1)
        return source.path() + QLatin1Char('/') + source.completeBaseName()
             + QStringLiteral("-inpainted.jpg");
    return path(QStringLiteral("out/")) + source.fileName();
}

QImage TstReview::pixelsOf(const QString& file)
{
    tessaly::ExifMetadata scratch;
    return tessaly::loadImage(file, scratch).convertToFormat(QImage::Format_RGB32);
}

// ---- Inpaint selected ------------------------------------------------------------------

void TstReview::inpaintSelectedWritesOnlyTheSelected()
{
    listSamples();
    if (QTest::currentTestFailed())
        return;
    // Chosen last first: the run still takes them in list order.
    select({2, 0});
    run(QStringLiteral("Inpaint selected"), 1);

    const int written = mark(tessaly::ImageOutcome::Written);
    QCOMPARE(outcomeMarks(list()), QList<int>({written, -1, written}));
    QVERIFY(QFileInfo::exists(outputOf(0, 1)));
    QVERIFY(!QFileInfo::exists(outputOf(1, 1)));
    QVERIFY(QFileInfo::exists(outputOf(2, 1)));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Written: 2"));

    QStringList logged;
    for (const tessaly::RunRecord& record : tessaly::RunLog().records())
        logged << record.sourcePath;
    QCOMPARE(logged, QStringList({sources.at(0), sources.at(2)}));

    // A second run on the middle one leaves the others' marks as they were.
    select({1});
    run(QStringLiteral("Inpaint selected"), 1);
    QCOMPARE(outcomeMarks(list()), QList<int>({written, written, written}));
}

void TstReview::inpaintSelectedNeedsASelectionAndAMask()
{
    listSamples();
    if (QTest::currentTestFailed())
        return;
    QAction* selected = action(QStringLiteral("Inpaint selected"));
    QVERIFY(selected);
    select({0});
    QVERIFY(selected->isEnabled());
    list()->clearSelection();
    QVERIFY(!selected->isEnabled());
    select({1, 2});
    QVERIFY(selected->isEnabled());
    canvas()->clearMask();
    QVERIFY(!selected->isEnabled());
    // The entries' own menu offers it beside Revert.
    QVERIFY(list()->actions().contains(selected));
    QVERIFY(list()->actions().contains(action(QStringLiteral("Revert"))));
}

void TstReview::overwritingAResultAgainAsksFirst_data()
{
    QTest::addColumn<bool>("anyway");
    QTest::newRow("cancel") << false;
    QTest::newRow("inpaint anyway") << true;
}

void TstReview::overwritingAResultAgainAsksFirst()
{
    QFETCH(bool, anyway);
    listSamples();
    if (QTest::currentTestFailed())
        return;
    run(QStringLiteral("Inpaint"), 0);
    const QByteArray first = contents(sources.at(1));

    // The photo shows as it was; a run over its path would fill the result.
    select({1, 2});
    QString question;
    const auto asked = whenShown<MessageDlg>([&question, anyway](MessageDlg* dialog) {
        question = dialog->textLabel->text();
        clickButton(dialog, anyway ? QStringLiteral("Inpaint") : QStringLiteral("Cancel"));
    });
    const auto settings = answerSettings(0);
    action(QStringLiteral("Inpaint selected"))->trigger();
    QVERIFY(settings->answered());
    QVERIFY(asked->answered());
    QTRY_VERIFY(!window->isRunning());
    QVERIFY2(question.contains(sources.at(1)) && question.contains(sources.at(2))
                 && !question.contains(sources.at(0)),
             qPrintable(question));
    QCOMPARE(contents(sources.at(1)) != first, anyway);
}

// ---- review ----------------------------------------------------------------------------

void TstReview::writtenEntryShowsResultOverOriginal_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("overwrite: the original from the Trash") << 0;
    QTest::newRow("rename") << 1;
    QTest::newRow("into folder") << 2;
}

void TstReview::writtenEntryShowsResultOverOriginal()
{
    QFETCH(int, mode);
    listSamples();
    if (QTest::currentTestFailed())
        return;
    // A photo of another size is passed over: it shows as any photo.
    const QString small = writeImage(path(QStringLiteral("photos/small.jpg")),
                                     texturedImage(QSize(320, 180), 1));
    window->addPaths({small});
    list()->setCurrentRow(0);
    Report report;
    run(QStringLiteral("Inpaint"), mode, &report);
    QCOMPARE(report.details.size(), 1);

    for (int row = 0; row < sources.size(); ++row) {
        list()->setCurrentRow(row);
        QVERIFY(canvas()->image());
        // Before: the photo as it was; after: the file the run wrote.
        QCOMPARE(*canvas()->image(), pixelsOf(pristine.at(row)));
        QVERIFY2(canvas()->hasResultLayer(), qPrintable(sources.at(row)));
        QCOMPARE(canvas()->resultRect(), canvas()->image()->rect());
        const QImage result = pixelsOf(outputOf(row, mode));
        QCOMPARE(canvas()->resultLayer(), result);
        QVERIFY(result != *canvas()->image());
    }

    // The preview's split view shows the photo before left of the divider.
    action(QStringLiteral("Split View"))->setChecked(true);
    QVERIFY(canvas()->isSplitView());
    const QRect shown = canvas()->shownResultRect();
    QCOMPARE(shown.left(), canvas()->splitPosition());
    QVERIFY(shown.left() > 0);
    action(QStringLiteral("Split View"))->setChecked(false);

    // Painting shows the mask again: the result goes, the photo before stays.
    stroke(QPoint(100, 100), QPoint(140, 100), 20);
    QVERIFY(!canvas()->hasResultLayer());
    QCOMPARE(*canvas()->image(), pixelsOf(pristine.at(2)));

    QString sizeMessage;
    const auto otherSize = answerMessage(&sizeMessage);
    list()->setCurrentRow(3);
    QVERIFY(otherSize->answered());
    QVERIFY(canvas()->image());
    QVERIFY(!canvas()->hasResultLayer());
    QCOMPARE(canvas()->image()->size(), QSize(320, 180));
}

// ---- revert ----------------------------------------------------------------------------

void TstReview::revertTakesBackEachSelected_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("overwrite") << 0;
    QTest::newRow("rename") << 1;
    QTest::newRow("into folder") << 2;
}

void TstReview::revertTakesBackEachSelected()
{
    QFETCH(int, mode);
    listSamples();
    if (QTest::currentTestFailed())
        return;
    run(QStringLiteral("Inpaint"), mode);
    QList<QByteArray> results;
    for (int row = 0; row < sources.size(); ++row)
        results << contents(outputOf(row, mode));

    select({0, 2});
    QVERIFY(canvas()->hasResultLayer());
    QString message;
    const auto noMessage = answerMessage(&message);
    QAction* revert = action(QStringLiteral("Revert"));
    QVERIFY(revert && revert->isEnabled());
    revert->trigger();
    QVERIFY2(!noMessage->answered(), qPrintable(message));

    for (int row : {0, 2}) {
        QCOMPARE(contents(sources.at(row)), contents(pristine.at(row)));
        if (mode != 0)
            QVERIFY2(!QFileInfo::exists(outputOf(row, mode)), qPrintable(outputOf(row, mode)));
    }
    // The one left out keeps its result.
    QCOMPARE(contents(outputOf(1, mode)), results.at(1));
    const int written = mark(tessaly::ImageOutcome::Written);
    QCOMPARE(outcomeMarks(list()), QList<int>({-1, written, -1}));
    QCOMPARE(window->statusBar()->currentMessage(), QStringLiteral("Taken back: 2 of 2"));

    // The photo shown is read again: the original, with nothing over it.
    QCOMPARE(list()->currentRow(), 0);
    QVERIFY(!canvas()->hasResultLayer());
    QCOMPARE(*canvas()->image(), pixelsOf(pristine.at(0)));
}

void TstReview::refusedRevertSaysWhy_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("mode");
    QTest::newRow("result changed since") << "changed" << 1;
    QTest::newRow("result gone") << "removed" << 2;
    QTest::newRow("original gone from the Trash") << "trash emptied" << 0;
    QTest::newRow("never run") << "not run" << 1;
}

void TstReview::refusedRevertSaysWhy()
{
    QFETCH(QString, fault);
    QFETCH(int, mode);
    listSamples();
    if (QTest::currentTestFailed())
        return;
    if (fault == QLatin1String("not run")) {
        select({0});
        run(QStringLiteral("Inpaint selected"), mode);
    } else {
        run(QStringLiteral("Inpaint"), mode);
    }
    const int row = fault == QLatin1String("not run") ? 1 : 0;
    const QString output = outputOf(row, mode);
    QString named = fault == QLatin1String("not run") ? sources.at(row) : output;
    if (fault == QLatin1String("changed")) {
        writeImage(output, texturedImage(QSize(960, 540), 7));
    } else if (fault == QLatin1String("removed")) {
        QVERIFY(QFile::remove(output));
    } else if (fault == QLatin1String("trash emptied")) {
        const std::optional<tessaly::RunRecord> record = tessaly::RunLog().latestFor(output);
        QVERIFY(record && !record->original.isEmpty());
        QVERIFY(QFile::remove(record->original.filesPath));
        named = record->original.filesPath;
    }
    const QByteArray before = contents(output);

    select({row});
    QString message;
    const auto refusal = answerMessage(&message);
    action(QStringLiteral("Revert"))->trigger();
    QVERIFY(refusal->answered());
    QVERIFY2(message.contains(QStringLiteral("Taken back: 0 of 1")), qPrintable(message));
    QVERIFY2(message.contains(QFileInfo(named).fileName()), qPrintable(message));
    // Nothing moved, and the entry keeps its mark.
    QCOMPARE(contents(output), before);
    QCOMPARE(outcomeMarks(list()).at(row), fault == QLatin1String("not run")
                                               ? -1 : mark(tessaly::ImageOutcome::Written));
}

void TstReview::revertAfterRestart()
{
    listSamples();
    if (QTest::currentTestFailed())
        return;
    run(QStringLiteral("Inpaint"), 0);
    QVERIFY(contents(sources.at(1)) != contents(pristine.at(1)));

    // A new window knows nothing of the run but what the log says.
    createWindow();
    window->addPaths({path(QStringLiteral("photos"))});
    QCOMPARE(outcomeMarks(list()), QList<int>({-1, -1, -1}));
    select({1, 2});
    QString message;
    const auto noMessage = answerMessage(&message);
    action(QStringLiteral("Revert"))->trigger();
    QVERIFY2(!noMessage->answered(), qPrintable(message));
    QCOMPARE(contents(sources.at(1)), contents(pristine.at(1)));
    QCOMPARE(contents(sources.at(2)), contents(pristine.at(2)));
    QVERIFY(contents(sources.at(0)) != contents(pristine.at(0)));
}

QTEST_MAIN(TstReview)
#include "tst_review.moc"
