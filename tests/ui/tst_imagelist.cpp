// The batch job end to end through the real main window: the image list and
// its dialogs, painting a mask with the mouse, runs in every destination mode
// with the files they write, cancelling and closing during a run, and mask
// files. Every modal dialog is answered from the event loop that runs it.

// The canvas suites' fixtures: mouse events go through the window system as
// on a desktop, so that moves carry the held button to the canvas.
#include "../canvas/canvastest.h"
#include "app/imagefile.h"
#include "app/settingskeys.h"
#include "canvas/markertool.h"
#include "canvas/scribblearea.h"
#include "engine/inpaint.h"
#include "engine/pixels.h"
#include "engine/qt/qtpixels.h"
#include "ui/mainwindow.h"
#include "ui/messagedlg.h"
#include "ui/runreport.h"
#include "ui/runreportdlg.h"
#include "ui/settingsdlg.h"
#include "ui/sliderspinbox.h"

#include "modalanswer.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMutex>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSpinBox>
#include <QThread>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSemaphore>
#include <QSettings>
#include <QSlider>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QUndoStack>
#include <QtTest>

#include <exiv2/exiv2.hpp>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

constexpr QRgb Masked = tessaly::MaskValue;

/// Records the window's message and presses its one button, "OK".
std::unique_ptr<ModalAnswer> answerMessage(QString* text)
{
    return whenShown<MessageDlg>([text](MessageDlg* dialog) {
        *text = dialog->textLabel->text();
        QCOMPARE(dialog->buttonBox->buttons().size(), 1);
        clickButton(dialog, QStringLiteral("OK"));
    });
}

/// What the run's report dialog said.
struct Report {
    QString summary;
    QStringList details;
};

/// Records the run's report and presses "OK".
std::unique_ptr<ModalAnswer> answerReport(Report* report)
{
    return whenShown<RunReportDlg>([report](RunReportDlg* dialog) {
        report->summary = dialog->summaryLabel->text();
        const QString details = dialog->detailsView->toPlainText();
        report->details = details.isEmpty() ? QStringList() : details.split(QLatin1Char('\n'));
        dialog->okButton->click();
    });
}

/// The outcome each entry is marked with, in list order; -1 for none.
QList<int> outcomeMarks(const QListWidget* list)
{
    QList<int> marks;
    for (int row = 0; row < list->count(); ++row) {
        const QVariant mark = list->item(row)->data(RunReport::OutcomeRole);
        marks << (mark.isValid() ? mark.toInt() : -1);
    }
    return marks;
}

int mark(tessaly::ImageOutcome outcome)
{
    return static_cast<int>(outcome);
}

/// Chooses @p path (absolute) in the next file or folder dialog as a user
/// typing it would; @p startedIn receives the folder the dialog opened in.
std::unique_ptr<ModalAnswer> chooseInFileDialog(const QString& path, QString* startedIn = nullptr)
{
    return whenShown<QFileDialog>([path, startedIn](QFileDialog* dialog) {
        if (startedIn)
            *startedIn = dialog->directory().absolutePath();
        // Typed text counts only while nothing is selected in the view.
        // selectFile() would not do: it leaves a focused name field alone.
        if (auto* view = dialog->findChild<QAbstractItemView*>(QStringLiteral("listView")))
            view->clearSelection();
        auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        name->setText(path);
        static_cast<QDialog*>(dialog)->accept(); // QFileDialog's own checks the choice
    });
}

std::unique_ptr<ModalAnswer> cancelFileDialog(QString* startedIn = nullptr)
{
    return whenShown<QFileDialog>([startedIn](QFileDialog* dialog) {
        if (startedIn)
            *startedIn = dialog->directory().absolutePath();
        dialog->reject();
    });
}

QImage plainImage(const QSize& size, QRgb colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

/// A photo-like picture with detail everywhere, so that the fill has work.
QImage texturedImage(const QSize& size, int seed)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            row[x] = qRgb((x * 3 + y + seed * 40) % 256, (x ^ y) % 256, (y * 5 + seed * 17) % 256);
    }
    return image;
}

QString writeImage(const QString& path, const QImage& image, const char* format = nullptr)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!image.save(path, format, 90))
        qWarning("cannot write %s", qPrintable(path));
    return path;
}

QString writeText(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write("not an image\n");
    return path;
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QImage emptyLayer(const QSize& size)
{
    QImage layer(size, QImage::Format_ARGB32);
    layer.fill(0);
    return layer;
}

QImage layerWithRect(const QSize& size, const QRect& rect)
{
    QImage layer = emptyLayer(size);
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            layer.setPixel(x, y, Masked);
    return layer;
}

int maskedPixels(const QImage& layer)
{
    int count = 0;
    for (int y = 0; y < layer.height(); ++y)
        for (int x = 0; x < layer.width(); ++x)
            count += layer.pixel(x, y) == Masked ? 1 : 0;
    return count;
}

#define COMPARE_LAYERS(actual, expected)                                      \
    do {                                                                      \
        const QString diff_ = canvastest::differences((actual), (expected));              \
        QVERIFY2(diff_.isEmpty(), qPrintable(diff_));                         \
    } while (false)

int channelDifference(QRgb a, QRgb b)
{
    return qAbs(qRed(a) - qRed(b)) + qAbs(qGreen(a) - qGreen(b)) + qAbs(qBlue(a) - qBlue(b));
}

/// Mean difference per colour channel over the pixels of @p a and @p b that
/// @p inside selects.
double meanDifference(const QImage& a, const QImage& b, const std::function<bool(int, int)>& inside)
{
    qint64 sum = 0;
    qint64 count = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            if (!inside(x, y))
                continue;
            sum += channelDifference(a.pixel(x, y), b.pixel(x, y));
            ++count;
        }
    }
    return count == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(3 * count);
}

/// The largest mean difference per colour channel of a 16 x 16 block of @p a
/// and @p b that lies wholly outside @p keepOut: a change anywhere but near
/// the mask stands out from noise spread over a whole picture.
double worstBlockOutside(const QImage& a, const QImage& b, const QRect& keepOut)
{
    int worst = 0;
    for (int by = 0; by + 16 <= a.height(); by += 16) {
        for (int bx = 0; bx + 16 <= a.width(); bx += 16) {
            if (QRect(bx, by, 16, 16).intersects(keepOut))
                continue;
            int sum = 0;
            for (int y = by; y < by + 16; ++y)
                for (int x = bx; x < bx + 16; ++x)
                    sum += channelDifference(a.pixel(x, y), b.pixel(x, y));
            worst = std::max(worst, sum);
        }
    }
    return worst / (3.0 * 16 * 16);
}

/// @p image as it reads back after a JPEG round trip at @p quality.
QImage jpegRoundTrip(const QImage& image, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", quality);
    return QImage::fromData(bytes, "JPEG").convertToFormat(QImage::Format_RGB32);
}

/// Orientation 1 and a camera's name, as a photo from a camera carries them,
/// and an IPTC keyword that the results must not carry over.
void addCameraMetadata(const QString& path)
{
    const auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    file->readMetadata();
    Exiv2::ExifData& exif = file->exifData();
    exif["Exif.Image.Orientation"] = static_cast<uint16_t>(1);
    exif["Exif.Image.Make"] = std::string("Larkspur");
    exif["Exif.Image.Model"] = std::string("LS-7 Field");
    Exiv2::IptcData& iptc = file->iptcData();
    iptc["Iptc.Application2.Keywords"] = std::string("date stamp");
    file->writeMetadata();
}

struct Metadata {
    QString orientation;
    QString make;
    QString model;
    QStringList iptc; ///< "key=value", in file order
};

Metadata metadataOf(const QString& path)
{
    const auto file = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    file->readMetadata();
    const Exiv2::ExifData& exif = file->exifData();
    auto value = [&exif](const char* key) {
        const auto it = exif.findKey(Exiv2::ExifKey(key));
        return it == exif.end() ? QString() : QString::fromStdString(it->toString());
    };
    Metadata metadata{value("Exif.Image.Orientation"), value("Exif.Image.Make"),
                      value("Exif.Image.Model"), {}};
    for (const Exiv2::Iptcdatum& datum : file->iptcData())
        metadata.iptc << QString::fromStdString(datum.key()) + QLatin1Char('=')
                             + QString::fromStdString(datum.toString());
    return metadata;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

/// Calls @p onClose when the watched window is asked to close, before its
/// own close handling runs.
class CloseWatcher : public QObject {
public:
    explicit CloseWatcher(std::function<void()> onClose)
        : onClose_(std::move(onClose))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Close)
            onClose_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> onClose_;
};

} // namespace

class TstImageList : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Runs through the window.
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

    // The image list.
    void sameFileIsAddedOnce();
    void folderEntriesAreClean();
    void addFolder_data();
    void addFolder();
    void rememberedFolder();
    void addPathsTakesFilesAndFolders();
    void removeCurrentEntry_data();
    void removeCurrentEntry();
    void emptyListDisablesActions_data();
    void emptyListDisablesActions();
    void maskCarriesToImageOfSameSize();
    void otherSizeShowsMessage_data();
    void otherSizeShowsMessage();

    // Mask files.
    void savedMaskLoadsBack();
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

    // Editing in the window.
    void maskWaitsOverEntriesItCannotApplyTo_data();
    void maskWaitsOverEntriesItCannotApplyTo();
    void strokeHoldsUndoAndSizeKeys_data();
    void strokeHoldsUndoAndSizeKeys();
    void cancelledSettingsKeepTheToolsCursor_data();
    void cancelledSettingsKeepTheToolsCursor();
    void cancelledSettingsShowAStoredDestinationOutOfRange_data();
    void cancelledSettingsShowAStoredDestinationOutOfRange();

private:
    void createWindow();
    QAction* action(const QString& text) const;
    QAction* actionStartingWith(const QString& text) const;
    QAction* undoAction() const { return actionStartingWith(QStringLiteral("Undo Mask")); }
    QAction* redoAction() const { return actionStartingWith(QStringLiteral("Redo Mask")); }
    ScribbleArea* canvas() const { return window->findChild<ScribbleArea*>(); }
    QListWidget* list() const { return window->findChild<QListWidget*>(); }
    QProgressDialog* progressDialog() const { return window->findChild<QProgressDialog*>(); }
    SettingsDlg* settingsDlg() const { return window->findChild<SettingsDlg*>(); }
    QToolBar* toolsToolBar() const;
    SliderSpinBox* markerSizeBox() const;
    QStringList entries() const;

    void stroke(const QPoint& from, const QPoint& to, int markerSize);
    void paintOverStamp();
    std::unique_ptr<ModalAnswer> answerSettings(int mode, const QString& folder = QString(),
                                                int jobs = 1);
    QString prepareLongRun();
    void releaseWorker();
    QString path(const QString& name) const { return tmp->filePath(name); }

    QPointer<MainWindow> window;
    std::unique_ptr<QTemporaryDir> tmp;
    QImage stampMask;    ///< the samples' stamp, opaque where it lies
    QRect stampRect;
    bool overwriteWarned = false;

    // Holds the worker at its first progress report while holdWorker is set
    // (and holdWhen, when set, agrees; it runs on the worker thread).
    std::atomic<bool> holdWorker{false};
    std::atomic<int> firstProgress{-1};
    std::function<bool()> holdWhen;
    QSemaphore workerGate;
    std::atomic<QThread*> workerThread{nullptr}; ///< the thread that reported progress last

    // A modal dialog nobody answers is closed after a while so that the
    // suite fails instead of hanging.
    QTimer modalGuard;
    QPointer<QWidget> guardedModal;
    QElapsedTimer guardedSince;
    QStringList unansweredModals;
};

// ---- fixture -----------------------------------------------------------------

void TstImageList::initTestCase()
{
    // A settings file of this suite's own, so that suites run side by side
    // do not clear or change each other's settings.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(AppIdentity::Name + QLatin1String("-imagelist"));
    QCoreApplication::setOrganizationName(AppIdentity::Organisation);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);

    stampMask = QImage(QStringLiteral(TESSALY_SAMPLES "/stamp-mask.png"))
                    .convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(stampMask.size(), QSize(960, 540));
    for (int y = 0; y < stampMask.height(); ++y)
        for (int x = 0; x < stampMask.width(); ++x)
            if (qAlpha(stampMask.pixel(x, y)) >= 128)
                stampRect |= QRect(x, y, 1, 1);
    QVERIFY(stampRect.width() > 50 && stampRect.bottom() > 400);

    // A dialog left open a minute is one no test answers (a progress dialog
    // stays that long only on a slow sanitizer build on a busy machine).
    modalGuard.setInterval(200);
    connect(&modalGuard, &QTimer::timeout, this, [this] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != guardedModal) {
            guardedModal = modal;
            guardedSince.start();
        } else if (modal && guardedSince.hasExpired(60000)) {
            unansweredModals << QString::fromLatin1(modal->metaObject()->className());
            if (auto* dialog = qobject_cast<QDialog*>(modal))
                dialog->reject();
            else
                modal->close();
        }
    });
}

void TstImageList::init()
{
    QSettings().clear();
    tmp = std::make_unique<QTemporaryDir>();
    QVERIFY(tmp->isValid());
    holdWorker = false;
    firstProgress = -1;
    holdWhen = nullptr;
    workerThread = nullptr;
    workerGate.tryAcquire(workerGate.available());
    overwriteWarned = false;
    unansweredModals.clear();
    guardedModal = nullptr;
    modalGuard.start();
    createWindow();
}

void TstImageList::cleanup()
{
    modalGuard.stop();
    releaseWorker(); // a held worker must go on before the window waits for it
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tmp.reset();
    QVERIFY2(unansweredModals.isEmpty(),
             qPrintable(QStringLiteral("unanswered: ") + unansweredModals.join(QLatin1String(", "))));
}

void TstImageList::createWindow()
{
    delete window;
    window = new MainWindow;
    // Holds the worker, on its own thread, at its first progress report; the
    // window's queued report to the progress dialog is posted before this.
    connect(window, &MainWindow::progress, this, [this](int value) {
        workerThread = QThread::currentThread();
        if (!holdWorker || (holdWhen && !holdWhen()))
            return;
        int none = -1;
        if (firstProgress.compare_exchange_strong(none, value))
            workerGate.acquire();
    }, Qt::DirectConnection);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window));
}

void TstImageList::releaseWorker()
{
    if (holdWorker.exchange(false))
        workerGate.release();
}

QAction* TstImageList::action(const QString& text) const
{
    for (QAction* candidate : window->findChildren<QAction*>())
        if (candidate->text() == text)
            return candidate;
    qWarning("no action %s", qPrintable(text));
    return nullptr;
}

/// Undo Mask and Redo Mask add the text of the step at hand to their own.
QAction* TstImageList::actionStartingWith(const QString& text) const
{
    for (QAction* candidate : window->findChildren<QAction*>())
        if (candidate->text().startsWith(text))
            return candidate;
    qWarning("no action %s", qPrintable(text));
    return nullptr;
}

QToolBar* TstImageList::toolsToolBar() const
{
    auto* markerButton = window->findChild<QWidget*>(QStringLiteral("markerBtn"));
    return markerButton ? qobject_cast<QToolBar*>(markerButton->parentWidget()) : nullptr;
}

SliderSpinBox* TstImageList::markerSizeBox() const
{
    for (SliderSpinBox* box : window->findChildren<SliderSpinBox*>())
        if (box->label->text() == QLatin1String("Marker\nSize"))
            return box;
    return nullptr;
}

QStringList TstImageList::entries() const
{
    QStringList texts;
    for (int row = 0; row < list()->count(); ++row)
        texts << list()->item(row)->text();
    return texts;
}

/// One marker stroke with the mouse, between two image points.
void TstImageList::stroke(const QPoint& from, const QPoint& to, int markerSize)
{
    markerSizeBox()->slider->setValue(markerSize);
    ScribbleArea* area = canvas();
    const QPoint a = area->imageToWidget(from);
    const QPoint b = area->imageToWidget(to);
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, a);
    for (int i = 1; i <= 8; ++i)
        QTest::mouseEvent(QTest::MouseMove, area, Qt::NoButton, Qt::NoModifier, a + (b - a) * i / 8);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, b);
}

/// Paints over the samples' date stamp and checks that every pixel of it is masked.
void TstImageList::paintOverStamp()
{
    const int middle = stampRect.center().y();
    stroke(QPoint(stampRect.left(), middle), QPoint(stampRect.right(), middle),
           stampRect.height() + 16);
    const QImage* mask = canvas()->maskLayer();
    QVERIFY(mask);
    for (int y = stampRect.top(); y <= stampRect.bottom(); ++y)
        for (int x = stampRect.left(); x <= stampRect.right(); ++x)
            if (qAlpha(stampMask.pixel(x, y)) >= 128 && mask->pixel(x, y) != Masked)
                QFAIL(qPrintable(QStringLiteral("stamp pixel (%1, %2) not masked").arg(x).arg(y)));
}

/// Chooses destination @p mode (answering the warning of mode 0) and presses OK.
std::unique_ptr<ModalAnswer> TstImageList::answerSettings(int mode, const QString& folder,
                                                          int jobs)
{
    return whenShown<SettingsDlg>([this, mode, folder, jobs](SettingsDlg* dialog) {
        dialog->jobsBox->setValue(jobs);
        if (mode == 0) {
            const auto yes = whenShown<QMessageBox>([this](QMessageBox* box) {
                overwriteWarned = true;
                clickButton(box, QStringLiteral("Yes"));
            });
            dialog->overwriteChoice->click();
        } else if (mode == 1) {
            dialog->renameChoice->click();
        } else {
            dialog->folderEdit->setText(folder);
            dialog->folderChoice->click();
        }
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    });
}

/// Five textured images of one size in the list and a large mask painted on
/// the first, so that the fill of each image takes long and reports progress
/// many times. Returns the folder, or nothing when the list is not as meant.
QString TstImageList::prepareLongRun()
{
    const QString folder = path(QStringLiteral("long"));
    for (int i = 1; i <= 5; ++i)
        writeImage(folder + QStringLiteral("/gen%1.jpg").arg(i), texturedImage(QSize(640, 480), i));
    window->addPaths({folder});
    if (entries().size() != 5 || !canvas()->image())
        return QString();
    stroke(QPoint(120, 240), QPoint(520, 240), 160);
    return folder;
}

// ---- runs ----------------------------------------------------------------------

void TstImageList::inpaintWritesEveryImage_data()
{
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

void TstImageList::inpaintWritesEveryImage()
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
        QVERIFY(QFile::copy(QStringLiteral(TESSALY_SAMPLES "/") + name, source));
        QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner);
        addCameraMetadata(source);
        sources << source;
        sourceBytes << contents(source);
    }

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

    paintOverStamp();
    if (QTest::currentTestFailed())
        return;
    QAction* inpaint = action(QStringLiteral("Inpaint"));
    QVERIFY(inpaint->isEnabled());
    const QRect maskRect = canvas()->maskRect();
    const QImage maskBefore = canvas()->maskLayer()->copy();

    QString message;
    const auto noMessage = answerMessage(&message);
    const auto settings = answerSettings(mode, out, jobs);
    inpaint->trigger(); // returns when the progress dialog closes
    QVERIFY(settings->answered());
    QCOMPARE(overwriteWarned, mode == 0);
    QTRY_VERIFY(!window->isRunning());
    QVERIFY(progressDialog()->isHidden());
    QVERIFY(inpaint->isEnabled());
    QVERIFY2(!noMessage->answered(), qPrintable(message));
    QCOMPARE(QSettings().value(SettingsKeys::Group + QLatin1String("/")
                               + SettingsKeys::DestBehaviour).toInt(), mode);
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
    for (int i = 0; i < sources.size() && mode != 0; ++i)
        QVERIFY2(contents(sources.at(i)) == sourceBytes.at(i), qPrintable(sources.at(i)));

    // A photo written over shows as written, with the mask still on it.
    if (mode == 0) {
        tessaly::ExifMetadata scratch;
        const QImage result = tessaly::loadImage(outputs.at(0), scratch);
        QVERIFY(canvas()->image());
        QVERIFY(*canvas()->image() == result.convertToFormat(canvas()->image()->format()));
        COMPARE_LAYERS(*canvas()->maskLayer(), maskBefore);
    }

    const QRect nearMask = maskRect.adjusted(-16, -16, 16, 16);
    for (int i = 0; i < outputs.size(); ++i) {
        const QString& output = outputs.at(i);
        const QImage result = QImage(output).convertToFormat(QImage::Format_RGB32);
        const QImage original = QImage(QStringLiteral(TESSALY_SAMPLES "/") + names.at(i))
                                    .convertToFormat(QImage::Format_RGB32);
        QCOMPARE(result.size(), original.size());
        // Away from the mask the result is the source written again at the
        // run's JPEG quality; under the stamp the picture is new.
        const double far = worstBlockOutside(result, jpegRoundTrip(original, 80), nearMask);
        const double underStamp = meanDifference(result, original, [this](int x, int y) {
            return qAlpha(stampMask.pixel(x, y)) >= 128;
        });
        QVERIFY2(far < 1.0, qPrintable(QStringLiteral("%1: a block away from the mask differs by %2")
                                           .arg(output).arg(far)));
        QVERIFY2(underStamp > 10.0, qPrintable(QStringLiteral("%1: the stamp changed by %2 only")
                                                   .arg(output).arg(underStamp)));

        const Metadata metadata = metadataOf(output);
        QCOMPARE(metadata.orientation, QStringLiteral("1"));
        QCOMPARE(metadata.make, QStringLiteral("Larkspur"));
        QCOMPARE(metadata.model, QStringLiteral("LS-7 Field"));
        QCOMPARE(metadata.iptc, QStringList({QStringLiteral("Iptc.Envelope.CharacterSet=UTF-8"),
                                             QStringLiteral("Iptc.Application2.Program=Tessaly")}));
    }
}

void TstImageList::cancelStopsTheRunAtOnce()
{
    const QString folder = prepareLongRun();
    QVERIFY(!folder.isEmpty());
    QAction* inpaint = action(QStringLiteral("Inpaint"));
    QVERIFY(inpaint->isEnabled());
    const int levels = tessaly::levelCountFor(tessaly::toPixelRect(canvas()->maskRect()));
    auto output = [&folder](int i) { return folder + QStringLiteral("/gen%1-inpainted.jpg").arg(i); };

    holdWorker = true;
    int shownValue = -1;
    int shownMaximum = -1;
    const auto cancel = whenShown<QProgressDialog>(
        [&](QProgressDialog* dialog) {
            QCoreApplication::sendPostedEvents(); // the report posted before the worker stopped
            shownValue = dialog->value();
            shownMaximum = dialog->maximum();
            clickButton(dialog, QStringLiteral("Cancel"));
        },
        [this](QProgressDialog*) { return firstProgress >= 0; });
    const auto settings = answerSettings(1);
    inpaint->trigger();

    // The dialog has gone while the worker still has the first image in hand.
    QVERIFY(settings->answered());
    QVERIFY(cancel->answered());
    QCOMPARE(shownValue, firstProgress.load());
    QCOMPARE(shownMaximum, levels * 100);
    QVERIFY(progressDialog()->isHidden());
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
        const auto secondRun = whenShown<SettingsDlg>([](SettingsDlg* dialog) { dialog->reject(); });
        QMetaObject::invokeMethod(window, "inpaint");
        QVERIFY(!secondRun->answered());
    }

    Report report;
    const auto reported = answerReport(&report);
    releaseWorker();
    QTRY_VERIFY_WITH_TIMEOUT(!window->isRunning(), 20000);
    QTRY_VERIFY(reported->answered());
    QVERIFY(inpaint->isEnabled());
    // The photo in hand was filled only in part: it is never written.
    for (int i = 1; i <= 5; ++i)
        QVERIFY2(!QFile::exists(output(i)), qPrintable(output(i)));
    QCOMPARE(report.summary, QStringLiteral("Written: 0, Interrupted: 1, Not started: 4"));
    QCOMPARE(report.details.size(), 1);
    QVERIFY2(report.details.at(0).startsWith(QStringLiteral("Interrupted: ") + folder
                                             + QStringLiteral("/gen1.jpg")),
             qPrintable(report.details.at(0)));
    const int notStarted = mark(tessaly::ImageOutcome::NotStarted);
    QCOMPARE(outcomeMarks(list()), QList<int>({mark(tessaly::ImageOutcome::Interrupted),
                                               notStarted, notStarted, notStarted, notStarted}));
}

void TstImageList::cancelKeepsEarlierResults_data()
{
    QTest::addColumn<int>("written"); // photos written before the cancel
    QTest::newRow("during the second photo") << 1;
    QTest::newRow("during the fourth photo") << 3;
}

void TstImageList::cancelKeepsEarlierResults()
{
    QFETCH(int, written);
    const QString folder = prepareLongRun();
    QVERIFY(!folder.isEmpty());
    auto output = [&folder](int i) { return folder + QStringLiteral("/gen%1-inpainted.jpg").arg(i); };

    // Held at the first value of the photo after the last one to be written.
    holdWorker = true;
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
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), QStringLiteral("Processing File %1 of 5").arg(written + 1));
    QCOMPARE(lines.at(1), QStringLiteral("gen%1.jpg").arg(written + 1));
    QVERIFY2(QRegularExpression(QStringLiteral("^About \\d+:\\d\\d left$")).match(lines.at(2)).hasMatch(),
             qPrintable(lines.at(2)));

    for (int i = 1; i <= 5; ++i)
        QCOMPARE(QFile::exists(output(i)), i <= written);
    QCOMPARE(report.summary, QStringLiteral("Written: %1, Interrupted: 1, Not started: %2")
                                 .arg(written)
                                 .arg(4 - written));
    QList<int> marks;
    for (int i = 0; i < 5; ++i)
        marks << mark(i < written    ? tessaly::ImageOutcome::Written
                      : i == written ? tessaly::ImageOutcome::Interrupted
                                     : tessaly::ImageOutcome::NotStarted);
    QCOMPARE(outcomeMarks(list()), marks);
    QCOMPARE(list()->item(0)->toolTip(), QStringLiteral("Written: ") + output(1));
}

void TstImageList::closingTheWindowEndsTheRun()
{
    const QString folder = prepareLongRun();
    QVERIFY(!folder.isEmpty());
    auto output = [&folder](int i) { return folder + QStringLiteral("/gen%1-inpainted.jpg").arg(i); };

    // The worker is let go only once the window is asked to close, so it is
    // still filling the first image when the window handles the close.
    CloseWatcher watcher([this] { releaseWorker(); });
    window->installEventFilter(&watcher);
    holdWorker = true;
    bool closed = false;
    bool workerFinished = false;
    bool anyWritten = true;
    const auto close = whenShown<QProgressDialog>(
        [&](QProgressDialog*) {
            closed = window->close();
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
    QTRY_VERIFY(window.isNull()); // the window deletes itself when closed
    QVERIFY(!reported->answered()); // a closed window reports nothing
}

void TstImageList::writeFailureIsShown()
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
    QPointer<QWidget> reportParent;
    bool onGuiThread = false;
    int reports = 0;
    const auto shown = whenShown<RunReportDlg>([&](RunReportDlg* dialog) {
        ++reports;
        report.summary = dialog->summaryLabel->text();
        report.details = dialog->detailsView->toPlainText().split(QLatin1Char('\n'));
        reportParent = dialog->parentWidget();
        onGuiThread = dialog->thread() == QCoreApplication::instance()->thread();
        dialog->okButton->click();
    });
    const auto settings = answerSettings(2, missing);
    action(QStringLiteral("Inpaint"))->trigger();
    QTRY_VERIFY(shown->answered());
    QTRY_VERIFY(!window->isRunning());
    QCOMPARE(reports, 1);
    QVERIFY2(!noMessage->answered(), qPrintable(message));
    QCOMPARE(reportParent.data(), static_cast<QWidget*>(window.data()));
    QVERIFY(onGuiThread);
    QCOMPARE(report.summary, QStringLiteral("Written: 0, Not written: 3"));
    QCOMPARE(window->statusBar()->currentMessage(), report.summary);
    QCOMPARE(report.details.size(), 3);
    for (int i = 0; i < 3; ++i) {
        const QString which = QStringLiteral("Cannot write file %1.")
                                  .arg(missing + QDir::separator()
                                       + QStringLiteral("seeding%1.jpg").arg(i + 1));
        const QString& line = report.details.at(i);
        // Which file, and after it why.
        QVERIFY2(line.startsWith(which + QLatin1Char(' ')) && line.size() > which.size() + 1,
                 qPrintable(line));
        QCOMPARE(list()->item(i)->data(RunReport::OutcomeRole).toInt(),
                 mark(tessaly::ImageOutcome::NotWritten));
    }
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
    QVERIFY(!QFileInfo::exists(missing));
    QCOMPARE(filesIn(tmp->path()), QStringList({QStringLiteral("seeding1.jpg"),
                                                QStringLiteral("seeding2.jpg"),
                                                QStringLiteral("seeding3.jpg")}));
}

void TstImageList::cancelledSettingsAreRestored()
{
    {
        QSettings settings;
        settings.beginGroup(SettingsKeys::Group);
        settings.setValue(SettingsKeys::MarkerSize, 35);
        settings.setValue(SettingsKeys::JpegQuality, 65);
        settings.setValue(SettingsKeys::DestBehaviour, 1);
    }
    createWindow();
    QCOMPARE(markerSizeBox()->slider->value(), 35);
    const QString image = writeImage(path(QStringLiteral("a.png")),
                                     plainImage(QSize(160, 120), qRgb(90, 120, 60)));
    window->addPaths({image});
    stroke(QPoint(40, 60), QPoint(120, 60), 12);
    markerSizeBox()->slider->setValue(120);
    QCOMPARE(window->findChild<MarkerTool*>()->markerSize(), 120);

    const auto settings = whenShown<SettingsDlg>([](SettingsDlg* dialog) {
        dialog->qualityControl->slider->setValue(30);
        dialog->folderEdit->setText(QStringLiteral("/elsewhere"));
        dialog->folderChoice->click();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    const auto progress = whenShown<QProgressDialog>([](QProgressDialog* dialog) { dialog->cancel(); });
    action(QStringLiteral("Inpaint"))->trigger();
    QVERIFY(settings->answered());

    QCOMPARE(markerSizeBox()->slider->value(), 35);
    QCOMPARE(window->findChild<MarkerTool*>()->markerSize(), 35);
    QCOMPARE(settingsDlg()->jpegQuality(), 65);
    QCOMPARE(settingsDlg()->destBehaviour(), 1);
    QCOMPARE(settingsDlg()->destPath(), QString());
    QCOMPARE(QSettings().value(SettingsKeys::Group + QLatin1String("/")
                               + SettingsKeys::MarkerSize).toInt(), 35);
    QVERIFY(!progress->answered());
    QVERIFY(!window->isRunning());
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
    QCOMPARE(filesIn(tmp->path()), QStringList{QStringLiteral("a.png")});
}

void TstImageList::eachPhotoIsReported()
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
        QVERIFY(texturedImage(size, 3).save(&buffer, "JPEG", 90));
        QFile file(cut);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(jpeg.left(jpeg.size() * 3 / 5));
    }
    window->addPaths({a, other, notes, cut});
    QCOMPARE(entries(), QStringList({a, other, notes, cut}));
    stroke(QPoint(40, 60), QPoint(120, 60), 12);

    // The view shows what could be decoded of the cut file, and says it is damaged.
    list()->setCurrentRow(3);
    QVERIFY(canvas()->image());
    QVERIFY2(window->statusBar()->currentMessage().startsWith(cut + QStringLiteral(" is damaged")),
             qPrintable(window->statusBar()->currentMessage()));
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
    QCOMPARE(filesIn(tmp->path()),
             QStringList({QStringLiteral("a-inpainted.png"), QStringLiteral("a.png"),
                          QStringLiteral("cut.jpg"), QStringLiteral("notes.jpg"),
                          QStringLiteral("other.png")}));
}

void TstImageList::outputFolderOfTheListIsRefused_data()
{
    QTest::addColumn<QString>("spelling"); // the output folder, relative to the photos' folder
    QTest::newRow("the photos' folder") << QString();
    QTest::newRow("with a trailing slash") << QStringLiteral("/");
    QTest::newRow("through its parent") << QStringLiteral("/../photos");
}

void TstImageList::outputFolderOfTheListIsRefused()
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

void TstImageList::largeMaskAsksFirst_data()
{
    QTest::addColumn<QRect>("masked");
    QTest::addColumn<QString>("answer"); // the button pressed, or none when nothing is asked
    QTest::addColumn<bool>("runs");
    QTest::newRow("three quarters, Cancel") << QRect(0, 0, 120, 120) << QStringLiteral("Cancel") << false;
    QTest::newRow("three quarters, Inpaint") << QRect(0, 0, 120, 120) << QStringLiteral("Inpaint") << true;
    QTest::newRow("half: not asked") << QRect(0, 0, 80, 120) << QString() << true;
}

void TstImageList::largeMaskAsksFirst()
{
    QFETCH(QRect, masked);
    QFETCH(QString, answer);
    QFETCH(bool, runs);
    const QSize size(160, 120);
    window->addPaths({writeImage(path(QStringLiteral("a.png")), texturedImage(size, 1))});
    canvas()->setMask(layerWithRect(size, masked));
    QCOMPARE(canvas()->maskRect(), masked);

    QString question;
    const auto asked = whenShown<MessageDlg>([&](MessageDlg* dialog) {
        question = dialog->textLabel->text();
        clickButton(dialog, answer);
    });
    bool settingsShown = false;
    const auto settings = whenShown<SettingsDlg>([&](SettingsDlg* dialog) {
        settingsShown = true;
        dialog->reject(); // no run is needed to know that it would start
    });
    action(QStringLiteral("Inpaint"))->trigger();
    QCOMPARE(asked->answered(), !answer.isEmpty());
    if (!answer.isEmpty())
        QVERIFY2(question.contains(QStringLiteral("75%")), qPrintable(question));
    QCOMPARE(settingsShown, runs);
    QVERIFY(!window->isRunning());
}

void TstImageList::debugLinesOnlyWithDebug_data()
{
    QTest::addColumn<bool>("debug");
    QTest::newRow("Debug off") << false;
    QTest::newRow("Debug on") << true;
}

namespace {

QMutex debugLinesLock;
QStringList debugLines; ///< QtDebugMsg texts, from any thread

void collectDebugLine(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg)
        return;
    QMutexLocker lock(&debugLinesLock);
    debugLines << text;
}

} // namespace

void TstImageList::debugLinesOnlyWithDebug()
{
    QFETCH(bool, debug);
    QSettings().setValue(SettingsKeys::Group + QLatin1Char('/') + SettingsKeys::Debug, debug);
    createWindow();

    // A photo and a file the reader refuses, as the run meets them.
    const QString a = writeImage(path(QStringLiteral("a.png")), texturedImage(QSize(160, 120), 1));
    const QString notes = writeText(path(QStringLiteral("notes.jpg")));
    window->addPaths({a, notes});
    stroke(QPoint(40, 60), QPoint(120, 60), 12);

    debugLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectDebugLine);
    Report report;
    const auto reported = answerReport(&report);
    const auto settings = answerSettings(1);
    action(QStringLiteral("Inpaint"))->trigger();
    QTRY_VERIFY(reported->answered());
    QTRY_VERIFY(!window->isRunning());
    qInstallMessageHandler(previous);

    QMutexLocker lock(&debugLinesLock);
    if (debug) {
        QVERIFY2(!debugLines.filter(QStringLiteral("inpaint took")).isEmpty(),
                 qPrintable(debugLines.join(QLatin1Char('\n'))));
    } else {
        QVERIFY2(debugLines.isEmpty(), qPrintable(debugLines.join(QLatin1Char('\n'))));
    }
}

// ---- the image list -----------------------------------------------------------

void TstImageList::sameFileIsAddedOnce()
{
    const QString image = writeImage(path(QStringLiteral("a.png")),
                                     plainImage(QSize(32, 24), qRgb(10, 20, 30)));
    for (int i = 0; i < 2; ++i) {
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
    window->addPaths({a});
    QCOMPARE(entries(), QStringList({b, a}));
    action(QStringLiteral("Clear List"))->trigger();
    QVERIFY(entries().isEmpty());
    window->addPaths({folder});
    QCOMPARE(entries(), QStringList({a, b}));
}

void TstImageList::addFolder_data()
{
    QTest::addColumn<QString>("actionText");
    QTest::addColumn<QStringList>("expected"); // below the chosen folder
    QTest::newRow("only") << QStringLiteral("Add Folder Only")
                          << QStringList{QStringLiteral("a.png"), QStringLiteral("b.JPG"),
                                         QStringLiteral("C.tif")};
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
    QCOMPARE(entries(), paths);
    QCOMPARE(list()->currentRow(), 0);
    QVERIFY(canvas()->image());
    QVERIFY(action(QStringLiteral("Load Mask"))->isEnabled());
    QVERIFY(action(QStringLiteral("Clear List"))->isEnabled());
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
    QCOMPARE(window->windowFilePath(), QFileInfo(path(QStringLiteral("photos"))).canonicalFilePath());

    // The next dialog starts there; adding images remembers their folder.
    list()->setCurrentRow(1);
    QString startedIn;
    {
        const auto chosen = chooseInFileDialog(second, &startedIn);
        action(QStringLiteral("Add Images"))->trigger();
        QVERIFY(chosen->answered());
    }
    QCOMPARE(startedIn, path(QStringLiteral("photos")));
    QCOMPARE(entries(), QStringList({first, second}));
    QCOMPARE(window->windowFilePath(), QFileInfo(year).canonicalFilePath());

    // A cancelled dialog adds nothing, keeps the folder and shows the first entry.
    list()->setCurrentRow(1);
    {
        const auto cancelled = cancelFileDialog(&startedIn);
        action(QStringLiteral("Add Images"))->trigger();
        QVERIFY(cancelled->answered());
    }
    QCOMPARE(startedIn, year);
    QCOMPARE(entries(), QStringList({first, second}));
    QCOMPARE(window->windowFilePath(), QFileInfo(year).canonicalFilePath());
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
    writeImage(folder + QStringLiteral("/sub/c.png"), image);

    QString message;
    const auto shown = answerMessage(&message);
    window->addPaths({notes, folder, path(QStringLiteral("nothing-here.png"))});
    QVERIFY(shown->answered());
    // Which file, and on a line of its own why.
    QCOMPARE(message.section(QLatin1Char('\n'), 0, 0), QStringLiteral("Cannot read file %1.").arg(notes));
    QVERIFY2(!message.section(QLatin1Char('\n'), 1).isEmpty(), qPrintable(message));

    // The file is an entry whatever its name; the folder adds its own images.
    QCOMPARE(entries(), QStringList({notes, a, b}));
    QCOMPARE(list()->currentRow(), 0);
    QVERIFY(!canvas()->image());
    QVERIFY(toolsToolBar()->isHidden());
    QVERIFY(action(QStringLiteral("Remove File"))->isEnabled());
    QVERIFY(action(QStringLiteral("Load Mask"))->isEnabled());
    QVERIFY(action(QStringLiteral("Clear List"))->isEnabled());
    QVERIFY(!action(QStringLiteral("Inpaint"))->isEnabled());
    QCOMPARE(window->windowFilePath(), QFileInfo(tmp->path()).canonicalFilePath());

    list()->setCurrentRow(1);
    QVERIFY(canvas()->image());
    QVERIFY(toolsToolBar()->isVisible());
}

void TstImageList::removeCurrentEntry_data()
{
    QTest::addColumn<int>("current");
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
    QCOMPARE(list()->currentItem()->text(), path(QStringLiteral("3.png")));
    QVERIFY(canvas()->image());
    QCOMPARE(canvas()->image()->pixel(0, 0), colours.at(3));
    QVERIFY(action(QStringLiteral("Remove File"))->isEnabled());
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
    stroke(QPoint(40, 60), QPoint(120, 60), 12);
    const QStringList dependent = {
        QStringLiteral("Remove File"), QStringLiteral("Load Mask"), QStringLiteral("Clear List"),
        QStringLiteral("Inpaint"), QStringLiteral("Clear Mask"), QStringLiteral("Save Mask"),
        QStringLiteral("Zoom In"), QStringLiteral("Zoom Out"), QStringLiteral("Normal View"),
        QStringLiteral("Zoom to Fit")};
    for (const QString& text : dependent)
        QVERIFY2(action(text)->isEnabled(), qPrintable(text));
    QVERIFY(toolsToolBar()->isVisible());

    action(actionText)->trigger();
    QCOMPARE(list()->count(), 0);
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
    stroke(QPoint(30, 30), QPoint(120, 90), 14);
    const QImage painted = *canvas()->maskLayer();
    QVERIFY(maskedPixels(painted) > 0);

    list()->setCurrentRow(1);
    QCOMPARE(canvas()->image()->pixel(0, 0), qRgb(90, 60, 30));
    COMPARE_LAYERS(*canvas()->maskLayer(), painted);
    QCOMPARE(canvas()->undoStack()->count(), 1);
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
    QVERIFY(action(QStringLiteral("Save Mask"))->isEnabled());

    undoAction()->trigger();
    COMPARE_LAYERS(*canvas()->maskLayer(), emptyLayer(size));
    QVERIFY(!action(QStringLiteral("Inpaint"))->isEnabled());
    QVERIFY(!action(QStringLiteral("Clear Mask"))->isEnabled());
    QVERIFY(!undoAction()->isEnabled());
}

void TstImageList::otherSizeShowsMessage_data()
{
    QTest::addColumn<bool>("painted");
    QTest::newRow("with a mask") << true;
    QTest::newRow("without a mask") << false;
}

void TstImageList::otherSizeShowsMessage()
{
    QFETCH(bool, painted);

    window->addPaths({writeImage(path(QStringLiteral("wide.png")),
                                 plainImage(QSize(160, 120), qRgb(30, 60, 90))),
                      writeImage(path(QStringLiteral("tall.png")),
                                 plainImage(QSize(120, 160), qRgb(90, 60, 30)))});
    if (painted)
        stroke(QPoint(30, 30), QPoint(110, 90), 14);

    QString message;
    const auto shown = answerMessage(&message);
    list()->setCurrentRow(1);
    QVERIFY(shown->answered());
    QCOMPARE(message, QStringLiteral("Tessaly can process images with the same size and orientation.\n"
                                     "If you have images with different sizes or orientation please "
                                     "process them separately."));
    QCOMPARE(canvas()->image()->size(), QSize(120, 160));
    COMPARE_LAYERS(*canvas()->maskLayer(), emptyLayer(QSize(120, 160)));
    QCOMPARE(canvas()->undoStack()->count(), 0);
    for (const char* text : {"Inpaint", "Clear Mask", "Save Mask"})
        QVERIFY2(!action(QLatin1String(text))->isEnabled(), text);
    QCOMPARE(list()->count(), 2);
}

// ---- mask files -----------------------------------------------------------------

void TstImageList::savedMaskLoadsBack()
{
    const QSize size(160, 120);
    window->addPaths({writeImage(path(QStringLiteral("a.png")), plainImage(size, qRgb(0, 90, 0)))});
    stroke(QPoint(20, 20), QPoint(140, 100), 17);
    stroke(QPoint(20, 100), QPoint(60, 90), 5);
    const QImage painted = *canvas()->maskLayer();

    const QString file = path(QStringLiteral("saved-mask.png"));
    {
        const auto saved = chooseInFileDialog(file);
        action(QStringLiteral("Save Mask"))->trigger();
        QVERIFY(saved->answered());
    }
    // Opaque red where masked, transparent elsewhere, at the image's size.
    const QImage written = QImage(file).convertToFormat(QImage::Format_ARGB32);
    COMPARE_LAYERS(written, painted);

    action(QStringLiteral("Clear Mask"))->trigger();
    QCOMPARE(maskedPixels(*canvas()->maskLayer()), 0);
    const int steps = canvas()->undoStack()->count();
    {
        const auto loaded = chooseInFileDialog(file);
        action(QStringLiteral("Load Mask"))->trigger();
        QVERIFY(loaded->answered());
    }
    COMPARE_LAYERS(*canvas()->maskLayer(), painted);
    QCOMPARE(canvas()->undoStack()->count(), steps + 1);
    QVERIFY(undoAction()->isEnabled());
    QVERIFY(!redoAction()->isEnabled());
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
}

void TstImageList::loadMaskFormats_data()
{
    QTest::addColumn<QImage>("file");
    const QSize size(160, 120);
    const QRect rect(50, 30, 40, 20);

    QImage own = emptyLayer(size);
    QImage grey(size, QImage::Format_Grayscale8);
    grey.fill(0);
    QImage rgb = plainImage(size, qRgb(0, 0, 0));
    QImage palette(size, QImage::Format_Indexed8);
    palette.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255)});
    palette.fill(0);
    QImage halfTransparent(size, QImage::Format_ARGB32);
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
    QTest::newRow("Save Mask's red on transparent") << own;
    QTest::newRow("white on black, grey") << grey;
    QTest::newRow("white on black, palette") << palette;
    QTest::newRow("white on black, opaque colour") << rgb;
    // Read as it looks over black: faint white is not masked, strong white is.
    QTest::newRow("translucent white, as over black") << halfTransparent;
}

void TstImageList::loadMaskFormats()
{
    QFETCH(QImage, file);

    const QSize size(160, 120);
    window->addPaths({writeImage(path(QStringLiteral("a.png")), plainImage(size, qRgb(0, 0, 90)))});
    const QString maskFile = writeImage(path(QStringLiteral("mask.png")), file, "PNG");
    const auto loaded = chooseInFileDialog(maskFile);
    action(QStringLiteral("Load Mask"))->trigger();
    QVERIFY(loaded->answered());
    COMPARE_LAYERS(*canvas()->maskLayer(), layerWithRect(size, QRect(50, 30, 40, 20)));
    QCOMPARE(canvas()->maskRect(), QRect(50, 30, 40, 20));
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
}

void TstImageList::loadMaskRefused_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("message"); // %1: the mask file
    QTest::newRow("other size") << true
                                << "Mask size not equal image size.\nThe mask is 120 × 160 pixels, "
                                   "the image 160 × 120 pixels.";
    QTest::newRow("not an image") << false << "Cannot read file %1.\n";
}

void TstImageList::loadMaskRefused()
{
    QFETCH(bool, image);
    QFETCH(QString, message);

    window->addPaths({writeImage(path(QStringLiteral("a.png")),
                                 plainImage(QSize(160, 120), qRgb(0, 0, 90)))});
    stroke(QPoint(20, 20), QPoint(60, 20), 9);
    const QImage painted = *canvas()->maskLayer();
    const int steps = canvas()->undoStack()->count();
    const QString maskFile = image
        ? writeImage(path(QStringLiteral("turned.png")), layerWithRect(QSize(120, 160), QRect(5, 5, 50, 50)))
        : writeText(path(QStringLiteral("text.png")));

    QString shownText;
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
    COMPARE_LAYERS(*canvas()->maskLayer(), painted);
    QCOMPARE(canvas()->undoStack()->count(), steps);
}

void TstImageList::loadMaskWithoutImage()
{
    const QString notes = writeText(path(QStringLiteral("notes.jpg")));
    {
        QString message;
        const auto shown = answerMessage(&message);
        window->addPaths({notes});
        QVERIFY(shown->answered());
        QCOMPARE(message.section(QLatin1Char('\n'), 0, 0),
                 QStringLiteral("Cannot read file %1.").arg(notes));
    }
    QVERIFY(action(QStringLiteral("Load Mask"))->isEnabled());

    QString message;
    const auto shown = answerMessage(&message);
    const auto fileDialog = cancelFileDialog();
    action(QStringLiteral("Load Mask"))->trigger();
    QVERIFY(shown->answered());
    QCOMPARE(message, QStringLiteral("You must first add image."));
    QVERIFY(!fileDialog->answered());
    QVERIFY(!canvas()->image());
}

void TstImageList::undoAfterLoadMaskRestoresPaintedMask()
{
    const QSize size(160, 120);
    window->addPaths({writeImage(path(QStringLiteral("a.png")), plainImage(size, qRgb(0, 90, 90)))});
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
    undoAction()->trigger();
    COMPARE_LAYERS(*canvas()->maskLayer(), painted);
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
    redoAction()->trigger();
    COMPARE_LAYERS(*canvas()->maskLayer(), fileMask);
}

void TstImageList::saveMaskNames_data()
{
    QTest::addColumn<QString>("typed");   // empty: the proposed name as it is
    QTest::addColumn<QString>("written"); // empty: the proposed name with ".png"
    QTest::addColumn<QString>("replace"); // the answer when that file is there; empty: it is not

    QTest::newRow("the proposal") << QString() << QString() << QString();
    QTest::newRow("the proposal, its .png there, Yes") << QString() << QString() << "Yes";
    QTest::newRow("the proposal, its .png there, No") << QString() << QString() << "No";
    QTest::newRow("no suffix") << "mask" << "mask.png" << QString();
    QTest::newRow(".png") << "mask.png" << "mask.png" << QString();
    QTest::newRow(".PNG") << "MASK.PNG" << "MASK.PNG" << QString();
    QTest::newRow("a dot, no image format") << "trip.2014-mask" << "trip.2014-mask.png" << QString();
}

void TstImageList::saveMaskNames()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);
    QFETCH(QString, replace);

    const QSize size(160, 120);
    window->addPaths({writeImage(path(QStringLiteral("shoot/a.png")), plainImage(size, qRgb(0, 90, 0)))});
    // The proposal is the remembered folder's name with "-mask", beside it.
    window->setWindowFilePath(path(QStringLiteral("shoot")));
    const QByteArray before("not replaced");
    if (!replace.isEmpty()) {
        QFile there(path(QStringLiteral("shoot-mask.png")));
        QVERIFY(there.open(QIODevice::WriteOnly));
        there.write(before);
    }
    stroke(QPoint(20, 20), QPoint(140, 100), 17);
    const QImage painted = *canvas()->maskLayer();

    QString proposal;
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
    const auto asked = whenShown<QMessageBox>([&question, replace](QMessageBox* box) {
        question = box->text();
        box->button(replace == QLatin1String("Yes") ? QMessageBox::Yes : QMessageBox::No)->click();
    });
    action(QStringLiteral("Save Mask"))->trigger();
    QVERIFY(saved->answered());
    QVERIFY2(!shown->answered(), qPrintable(message));
    QCOMPARE(proposal, path(QStringLiteral("shoot-mask")));

    const QString file = written.isEmpty() ? proposal + QStringLiteral(".png") : path(written);
    // The dialog asked about the name as typed: the one written is asked about.
    QCOMPARE(asked->answered(), !replace.isEmpty());
    if (!replace.isEmpty())
        QCOMPARE(question, QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(file));
    if (replace == QLatin1String("No")) {
        QCOMPARE(contents(file), before);
        return;
    }
    QVERIFY2(QFileInfo::exists(file), qPrintable(file));
    QCOMPARE(QImageReader(file).format(), QByteArray("png"));
    COMPARE_LAYERS(QImage(file).convertToFormat(QImage::Format_ARGB32), painted);
}

void TstImageList::saveMaskFailureIsReported()
{
    window->addPaths({writeImage(path(QStringLiteral("a.png")),
                                 plainImage(QSize(160, 120), qRgb(0, 90, 0)))});
    stroke(QPoint(20, 20), QPoint(140, 100), 17);
    // A folder that is not there: nothing can be written into it.
    const QString file = path(QStringLiteral("missing/mask.png"));

    QString message;
    const auto shown = answerMessage(&message);
    const auto saved = chooseInFileDialog(file);
    action(QStringLiteral("Save Mask"))->trigger();
    QVERIFY(saved->answered());
    QVERIFY(shown->answered());
    const QString head = QStringLiteral("Cannot write file %1.\n").arg(file);
    QVERIFY2(message.startsWith(head) && message.size() > head.size(), qPrintable(message));
    QVERIFY(!QFileInfo::exists(file));
}

// Save Mask writes opaque red and nothing transparent when every pixel is
// masked: the file still reads back whole.
void TstImageList::wholeMaskSavedLoadsBack()
{
    const QSize size(60, 40);
    window->addPaths({writeImage(path(QStringLiteral("a.png")), plainImage(size, qRgb(0, 90, 0)))});
    const QImage whole = layerWithRect(size, QRect(QPoint(0, 0), size));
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
    QCOMPARE(canvas()->maskRect(), QRect(QPoint(0, 0), size));
}

void TstImageList::maskWaitsOverEntriesItCannotApplyTo_data()
{
    QTest::addColumn<QString>("between"); // u: an unreadable file, t: a photo of another size
    QTest::addColumn<bool>("paintedBetween"); // a mask painted on the photos of another size
    QTest::addColumn<bool>("comesBack");

    QTest::newRow("unreadable") << "u" << false << true;
    QTest::newRow("another size") << "t" << false << true;
    QTest::newRow("another size, then unreadable") << "tu" << false << true;
    QTest::newRow("unreadable, then another size") << "ut" << false << true;
    QTest::newRow("two of another size") << "tt" << false << true;
    // The user's newer mask wins; it cannot apply to the last photo either.
    QTest::newRow("painted on another size") << "t" << true << false;
}

void TstImageList::maskWaitsOverEntriesItCannotApplyTo()
{
    QFETCH(QString, between);
    QFETCH(bool, paintedBetween);
    QFETCH(bool, comesBack);

    const QSize size(160, 120);
    QStringList paths{writeImage(path(QStringLiteral("first.png")), plainImage(size, qRgb(30, 60, 90)))};
    for (int i = 0; i < between.size(); ++i)
        paths << (between.at(i) == QLatin1Char('u')
                      ? writeText(path(QStringLiteral("bad%1.jpg").arg(i)))
                      : writeImage(path(QStringLiteral("tall%1.png").arg(i)),
                                   plainImage(QSize(120, 160), qRgb(90, 60, 30))));
    paths << writeImage(path(QStringLiteral("last.png")), plainImage(size, qRgb(60, 90, 30)));
    window->addPaths(paths);
    QCOMPARE(entries().size(), paths.size());
    stroke(QPoint(30, 30), QPoint(120, 90), 14);
    const QImage painted = *canvas()->maskLayer();
    QVERIFY(maskedPixels(painted) > 0);

    // Every entry between says why the mask is not on it.
    for (int row = 1; row <= between.size(); ++row) {
        QString message;
        const auto shown = answerMessage(&message);
        list()->setCurrentRow(row);
        QVERIFY2(shown->answered(), qPrintable(entries().at(row)));
        if (paintedBetween && canvas()->image())
            stroke(QPoint(20, 20), QPoint(100, 140), 9);
    }

    QString message;
    const auto shown = answerMessage(&message);
    list()->setCurrentRow(between.size() + 1);
    QCOMPARE(canvas()->image()->pixel(0, 0), qRgb(60, 90, 30));
    QCOMPARE(shown->answered(), !comesBack);
    if (!comesBack) {
        COMPARE_LAYERS(*canvas()->maskLayer(), emptyLayer(size));
        return;
    }
    COMPARE_LAYERS(*canvas()->maskLayer(), painted);
    QCOMPARE(canvas()->undoStack()->count(), 1);
    QVERIFY(action(QStringLiteral("Inpaint"))->isEnabled());
    undoAction()->trigger();
    COMPARE_LAYERS(*canvas()->maskLayer(), emptyLayer(size));

    // Back on the first photo the mask is the one the last photo had.
    list()->setCurrentRow(0);
    COMPARE_LAYERS(*canvas()->maskLayer(), emptyLayer(size));
}

void TstImageList::strokeHoldsUndoAndSizeKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("redoable"); // a step undone before the stroke
    QTest::addColumn<int>("sizeAfter");

    const QKeySequence undo(QKeySequence::Undo);
    const QKeySequence redo(QKeySequence::Redo);
    const auto keyOf = [](const QKeySequence& sequence) {
        return static_cast<int>(static_cast<unsigned>(sequence[0]) & ~unsigned(Qt::KeyboardModifierMask));
    };
    const auto modifiersOf = [](const QKeySequence& sequence) {
        return static_cast<int>(static_cast<unsigned>(sequence[0]) & unsigned(Qt::KeyboardModifierMask));
    };
    QTest::newRow("Undo") << keyOf(undo) << modifiersOf(undo) << false << 10;
    QTest::newRow("Redo") << keyOf(redo) << modifiersOf(redo) << true << 10;
    QTest::newRow("]") << int(Qt::Key_BracketRight) << 0 << false << 20;
    QTest::newRow("[") << int(Qt::Key_BracketLeft) << 0 << false << 1;
}

void TstImageList::strokeHoldsUndoAndSizeKeys()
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
    if (redoable) {
        stroke(QPoint(20, 130), QPoint(180, 130), 10);
        undoAction()->trigger();
        QVERIFY(redoAction()->isEnabled());
    }

    ScribbleArea* area = canvas();
    const QPoint from = area->imageToWidget(QPoint(30, 75));
    const QPoint to = area->imageToWidget(QPoint(170, 75));
    QTest::mousePress(area, Qt::LeftButton, Qt::NoModifier, from);
    QTest::mouseEvent(QTest::MouseMove, area, Qt::NoButton, Qt::NoModifier, (from + to) / 2);
    QVERIFY(!undoAction()->isEnabled());
    QVERIFY(!redoAction()->isEnabled());
    QTest::keyClick(window, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTest::mouseEvent(QTest::MouseMove, area, Qt::NoButton, Qt::NoModifier, to);
    QTest::mouseRelease(area, Qt::LeftButton, Qt::NoModifier, to);

    // The key changed nothing of the stroke or of the steps before it.
    const QImage mask = *canvas()->maskLayer();
    QVERIFY(canvas()->maskRect().contains(canvastest::boundsOf(mask, Masked)));
    // The held stroke, 10 pixels wide from its press to its release.
    const QRect held = canvastest::boundsOf(mask.copy(0, 40, 200, 70), Masked).translated(0, 40);
    QVERIFY2(held.top() >= 75 - 6 && held.bottom() <= 75 + 6 && held.left() >= 30 - 6
                 && held.right() <= 170 + 6 && held.height() >= 9,
             qPrintable(QStringLiteral("%1,%2 %3x%4").arg(held.x()).arg(held.y()).arg(held.width()).arg(held.height())));
    QCOMPARE(canvas()->undoStack()->count(), 2);
    QVERIFY(undoAction()->isEnabled());
    QVERIFY(!redoAction()->isEnabled());
    undoAction()->trigger();
    COMPARE_LAYERS(*canvas()->maskLayer(), first);
    undoAction()->trigger();
    COMPARE_LAYERS(*canvas()->maskLayer(), emptyLayer(size));
    // A size key takes effect for the next stroke.
    QCOMPARE(markerSizeBox()->slider->value(), sizeAfter);
    QCOMPARE(window->findChild<MarkerTool*>()->markerSize(), sizeAfter);
}

void TstImageList::cancelledSettingsKeepTheToolsCursor_data()
{
    QTest::addColumn<QString>("tool");
    QTest::newRow("Lasso") << "Lasso";
    QTest::newRow("Polygonal Lasso") << "Polygonal Lasso";
    QTest::newRow("Magic Wand") << "Magic Wand";
    QTest::newRow("Marker") << "Marker";
}

void TstImageList::cancelledSettingsKeepTheToolsCursor()
{
    QFETCH(QString, tool);

    window->addPaths({writeImage(path(QStringLiteral("a.png")),
                                 plainImage(QSize(160, 120), qRgb(90, 120, 60)))});
    stroke(QPoint(40, 60), QPoint(120, 60), 12);
    action(tool)->trigger();
    const bool ownCursor = canvas()->testAttribute(Qt::WA_SetCursor);
    const Qt::CursorShape shape = canvas()->cursor().shape();

    const auto settings = whenShown<SettingsDlg>([](SettingsDlg* dialog) {
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    action(QStringLiteral("Inpaint"))->trigger();
    QVERIFY(settings->answered());

    QCOMPARE(canvas()->testAttribute(Qt::WA_SetCursor), ownCursor);
    QCOMPARE(canvas()->cursor().shape(), shape);
}

void TstImageList::cancelledSettingsShowAStoredDestinationOutOfRange_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("chosen");
    QTest::newRow("7, folder chosen") << 7 << 2;
    QTest::newRow("-1, rename chosen") << -1 << 1;
}

void TstImageList::cancelledSettingsShowAStoredDestinationOutOfRange()
{
    QFETCH(int, stored);
    QFETCH(int, chosen);
    {
        QSettings settings;
        settings.beginGroup(SettingsKeys::Group);
        settings.setValue(SettingsKeys::DestBehaviour, stored);
    }
    createWindow();
    const auto none = [this] {
        return !settingsDlg()->overwriteChoice->isChecked() && !settingsDlg()->renameChoice->isChecked()
            && !settingsDlg()->folderChoice->isChecked();
    };
    QVERIFY(none());
    window->addPaths({writeImage(path(QStringLiteral("a.png")),
                                 plainImage(QSize(160, 120), qRgb(90, 120, 60)))});
    stroke(QPoint(40, 60), QPoint(120, 60), 12);

    const auto settings = whenShown<SettingsDlg>([chosen](SettingsDlg* dialog) {
        dialog->folderEdit->setText(QStringLiteral("/elsewhere"));
        (chosen == 2 ? dialog->folderChoice : dialog->renameChoice)->click();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    action(QStringLiteral("Inpaint"))->trigger();
    QVERIFY(settings->answered());
    QVERIFY(none());
    QCOMPARE(settingsDlg()->destBehaviour(), 1); // never overwrite unasked
    QCOMPARE(QSettings().value(SettingsKeys::Group + QLatin1String("/")
                               + SettingsKeys::DestBehaviour).toInt(), stored);
}

QTEST_MAIN(TstImageList)

#include "tst_imagelist.moc"
