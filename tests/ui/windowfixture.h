// The window suites' fixture: a real main window with its settings in a store
// of the suite's own, the samples' date stamp, helpers that answer dialogs,
// paint and run, a worker that can be held at its first progress report, and
// a guard that closes a dialog nobody answers. Included by one test each.
#pragma once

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
#include <QFileInfo>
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

namespace windowtest {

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

} // namespace windowtest

using namespace windowtest;

/// The base of the window suites; each declares its own slots, whose
/// initTestCase(), init() and cleanup() call initSuite(), initWindow() and
/// cleanupWindow().
class WindowFixture : public QObject {
protected:
    void initSuite();
    void initWindow();
    void cleanupWindow();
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

inline void WindowFixture::initSuite()
{
    // A settings file of this suite's own, so that suites run side by side
    // do not clear or change each other's settings.
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication::setApplicationName(
        AppIdentity::Name + QLatin1Char('-')
        + QFileInfo(QCoreApplication::applicationFilePath()).baseName());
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

inline void WindowFixture::initWindow()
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

inline void WindowFixture::cleanupWindow()
{
    modalGuard.stop();
    releaseWorker(); // a held worker must go on before the window waits for it
    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    tmp.reset();
    QVERIFY2(unansweredModals.isEmpty(),
             qPrintable(QStringLiteral("unanswered: ") + unansweredModals.join(QLatin1String(", "))));
}

inline void WindowFixture::createWindow()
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

inline void WindowFixture::releaseWorker()
{
    if (holdWorker.exchange(false))
        workerGate.release();
}

inline QAction* WindowFixture::action(const QString& text) const
{
    for (QAction* candidate : window->findChildren<QAction*>())
        if (candidate->text() == text)
            return candidate;
    qWarning("no action %s", qPrintable(text));
    return nullptr;
}

/// Undo Mask and Redo Mask add the text of the step at hand to their own.
inline QAction* WindowFixture::actionStartingWith(const QString& text) const
{
    for (QAction* candidate : window->findChildren<QAction*>())
        if (candidate->text().startsWith(text))
            return candidate;
    qWarning("no action %s", qPrintable(text));
    return nullptr;
}

inline QToolBar* WindowFixture::toolsToolBar() const
{
    auto* markerButton = window->findChild<QWidget*>(QStringLiteral("markerBtn"));
    return markerButton ? qobject_cast<QToolBar*>(markerButton->parentWidget()) : nullptr;
}

inline SliderSpinBox* WindowFixture::markerSizeBox() const
{
    for (SliderSpinBox* box : window->findChildren<SliderSpinBox*>())
        if (box->label->text() == QLatin1String("Marker\nSize"))
            return box;
    return nullptr;
}

inline QStringList WindowFixture::entries() const
{
    QStringList texts;
    for (int row = 0; row < list()->count(); ++row)
        texts << ImageList::pathOf(list()->item(row));
    return texts;
}

/// One marker stroke with the mouse, between two image points.
inline void WindowFixture::stroke(const QPoint& from, const QPoint& to, int markerSize)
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
inline void WindowFixture::paintOverStamp()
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
inline std::unique_ptr<ModalAnswer> WindowFixture::answerSettings(int mode, const QString& folder,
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
inline QString WindowFixture::prepareLongRun()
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
