#include "ui/mainwindow.h"

#include "app/imagefile.h"
#include "app/imagefolder.h"
#include "app/maskfile.h"
#include "app/settingskeys.h"
#include "canvas/draggablescrollarea.h"
#include "canvas/lassotool.h"
#include "canvas/magicwandtool.h"
#include "canvas/markertool.h"
#include "canvas/polygonallassotool.h"
#include "canvas/scribblearea.h"
#include "engine/inpaint.h"
#include "engine/qt/qtpixels.h"
#include "ui/aboutdlg.h"
#include "ui/inpaintthread.h"
#include "ui/messagedlg.h"
#include "ui/productlinks.h"
#include "ui/runprogress.h"
#include "ui/runreport.h"
#include "ui/runreportdlg.h"
#include "ui/settingsdlg.h"
#include "ui/sliderspinbox.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDir>
#include <QDialogButtonBox>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QHash>
#include <QImageWriter>
#include <QLabel>
#include <QListWidget>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QSaveFile>
#include <QScrollBar>
#include <QSettings>
#include <QShortcut>
#include <QSlider>
#include <QStandardPaths>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QUndoStack>
#include <QUrl>

#include <cmath>

using tessaly::ImageOutcome;

namespace {

const QString ImageFilter = QStringLiteral("(*.jpg *.jpeg *.bmp *.png *.tif *.tiff)");
const QString MaskFilter = QStringLiteral("PNG (*.png)");
constexpr double ZoomStep = 0.12;

QIcon icon(const QString& name, bool withDisabled)
{
    QIcon result(QStringLiteral(":/img/%1.svg").arg(name));
    if (withDisabled)
        result.addFile(QStringLiteral(":/img/%1-disabled.svg").arg(name), QSize(), QIcon::Disabled);
    return result;
}

QString canonicalParent(const QString& path)
{
    return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
}

// Which file cannot be read and, on a line of its own, why.
QString cannotReadText(const QString& path, const QString& why)
{
    QString text = MainWindow::tr("Cannot read file %1.").arg(path);
    if (!why.isEmpty())
        text += QLatin1Char('\n') + why;
    return text;
}

} // namespace

MainWindow::MainWindow()
    : QMainWindow(nullptr)
    , canvas(new ScribbleArea)
    , scrollArea(new DraggableScrollArea)
    , markerTool(new MarkerTool(canvas))
    , magicWandTool(new MagicWandTool(canvas))
    , lassoTool(new LassoTool(canvas))
    , polygonalLassoTool(new PolygonalLassoTool(canvas))
{
    setContextMenuPolicy(Qt::NoContextMenu);
    canvas->setBackgroundRole(QPalette::Base);
    canvas->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The tools live as long as the window; they go after the canvas's last use.
    for (AbstractTool* tool : std::initializer_list<AbstractTool*>{
             markerTool, magicWandTool, lassoTool, polygonalLassoTool})
        tool->setParent(this);
    setAttribute(Qt::WA_DeleteOnClose);

    progressDialog = new QProgressDialog(tr("Inpainting..."), tr("Cancel"), 0, 100, this);
    progressDialog->setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    // Shown by the run only; reset() also stops the timer that would show it.
    progressDialog->reset();
    connect(progressDialog, &QProgressDialog::canceled, this, &MainWindow::cancel);
    runProgress = std::make_unique<RunProgress>(progressDialog);

    aboutDlg = new AboutDlg(this);
    settingsDlg = new SettingsDlg(this);

    scrollArea->setBackgroundRole(QPalette::Dark);
    scrollArea->setWidget(canvas);
    scrollArea->setWidgetResizable(true);
    setMinimumSize(900, 600);
    setCentralWidget(scrollArea);
    scrollArea->installEventFilter(this);

    markerSizeBox = new SliderSpinBox(this);
    markerSizeBox->label->setText(tr("Marker\nSize"));
    markerSizeBox->setRange(1, 500);
    connect(markerSizeBox, &SliderSpinBox::valueChanged, markerTool, &MarkerTool::setMarkerSize);

    auto* smaller = new QShortcut(QKeySequence(QStringLiteral("[")), this);
    auto* larger = new QShortcut(QKeySequence(QStringLiteral("]")), this);
    smaller->setContext(Qt::WindowShortcut);
    larger->setContext(Qt::WindowShortcut);
    connect(smaller, &QShortcut::activated, this, &MainWindow::decreaseMarkerSize);
    connect(larger, &QShortcut::activated, this, &MainWindow::increaseMarkerSize);

    toleranceBox = new SliderSpinBox(this);
    toleranceBox->label->setText(tr("Tolerance"));
    toleranceBox->setRange(0, 255);
    connect(toleranceBox, &SliderSpinBox::valueChanged, magicWandTool, &MagicWandTool::setTolerance);

    setAcceptDrops(true);
    createActions();
    readSettings();
    createMenus();
    createToolBars();
    statusBar()->showMessage(tr("Ready"));
    createDock();

    markerAct->setChecked(true);
    canvas->setTool(markerTool);
    canvas->setSelectionMode(0);

    connect(this, &MainWindow::progress, this, &MainWindow::threadProgress2);
    connect(canvas, &ScribbleArea::zoomFactorChanged, this, &MainWindow::zoomFactorChanged);
    connect(canvas, &ScribbleArea::ensureVisible, this, &MainWindow::ensureVisible);
    connect(canvas, &ScribbleArea::toolChanged, this, &MainWindow::toolChanged);

    setRememberedFolder(
        QStandardPaths::standardLocations(QStandardPaths::PicturesLocation).value(0));
}

MainWindow::~MainWindow()
{
    // A run still in hand must end before the inputs it reads go.
    if (worker) {
        // After inpaintFinished() the thread object lingers until its
        // deleteLater() runs, while the run itself has gone.
        if (batchRun)
            batchRun->cancelFlag = true;
        worker->wait();
    }
}

void MainWindow::setRememberedFolder(const QString& folder)
{
    setWindowFilePath(folder);
}

void MainWindow::createActions()
{
    addAct = new QAction(icon(QStringLiteral("add"), false), tr("Add"), this);
    addAct->setStatusTip(tr("Add images"));
    addAct->setIconText(tr("Add"));

    addImagesAct = new QAction(tr("Add Images"), this);
    addImagesAct->setStatusTip(tr("Add selected images"));
    connect(addImagesAct, &QAction::triggered, this, &MainWindow::addImages);

    addFolderOnlyAct = new QAction(tr("Add Folder Only"), this);
    addFolderOnlyAct->setStatusTip(tr("Add images from selected folder only"));
    connect(addFolderOnlyAct, &QAction::triggered, this, &MainWindow::addFolderOnly);

    addFolderWithSubfoldersAct = new QAction(tr("Add Folder With Subfolders"), this);
    addFolderWithSubfoldersAct->setStatusTip(
        tr("Add images from selected folder with all subfolders"));
    connect(addFolderWithSubfoldersAct, &QAction::triggered, this,
            &MainWindow::addFolderWithSubfolders);

    removeAct = new QAction(icon(QStringLiteral("remove"), true), tr("Remove File"), this);
    removeAct->setStatusTip(tr("Remove selected file from the list"));
    removeAct->setEnabled(false);
    connect(removeAct, &QAction::triggered, this, &MainWindow::remove);

    clearListAct = new QAction(icon(QStringLiteral("clear"), true), tr("Clear List"), this);
    clearListAct->setStatusTip(tr("Clear List"));
    clearListAct->setEnabled(false);
    connect(clearListAct, &QAction::triggered, this, &MainWindow::clearList);

    exitAct = new QAction(tr("Exit"), this);
    exitAct->setStatusTip(tr("Exit the application"));
    exitAct->setShortcuts(QKeySequence::Quit);
    connect(exitAct, &QAction::triggered, qApp, &QApplication::closeAllWindows);

    undoAct = canvas->undoStack()->createUndoAction(this, tr("Undo Mask"));
    undoAct->setIcon(icon(QStringLiteral("undo"), true));
    undoAct->setStatusTip(tr("Undo the last action"));
    undoAct->setShortcuts(QKeySequence::Undo);

    redoAct = canvas->undoStack()->createRedoAction(this, tr("Redo Mask"));
    redoAct->setIcon(icon(QStringLiteral("redo"), true));
    redoAct->setStatusTip(tr("Redo the previously undone action"));
    redoAct->setShortcuts(QKeySequence::Redo);
    // While a tool holds a stroke the mask is mid-change and the stroke not
    // yet recorded: undo and redo wait for the release.
    connect(canvas, &ScribbleArea::strokeActiveChanged, this, [this](bool active) {
        undoAct->setEnabled(!active && canvas->undoStack()->canUndo());
        redoAct->setEnabled(!active && canvas->undoStack()->canRedo());
    });

    saveMaskAct = new QAction(tr("Save Mask"), this);
    saveMaskAct->setStatusTip(tr("Save the mask to disk"));
    saveMaskAct->setEnabled(false);
    connect(saveMaskAct, &QAction::triggered, this, &MainWindow::saveMask);

    loadMaskAct = new QAction(tr("Load Mask"), this);
    loadMaskAct->setStatusTip(tr("Load the mask from disk"));
    loadMaskAct->setEnabled(false);
    connect(loadMaskAct, &QAction::triggered, this, &MainWindow::loadMask);

    zoomInAct = new QAction(icon(QStringLiteral("zoom-in"), true), tr("Zoom In"), this);
    zoomInAct->setStatusTip(tr("Zoom In"));
    zoomInAct->setShortcuts(QKeySequence::ZoomIn);
    zoomInAct->setEnabled(false);
    connect(zoomInAct, &QAction::triggered, this, &MainWindow::zoomIn);

    zoomOutAct = new QAction(icon(QStringLiteral("zoom-out"), true), tr("Zoom Out"), this);
    zoomOutAct->setStatusTip(tr("Zoom Out"));
    zoomOutAct->setShortcuts(QKeySequence::ZoomOut);
    zoomOutAct->setEnabled(false);
    connect(zoomOutAct, &QAction::triggered, this, &MainWindow::zoomOut);

    normalSizeAct = new QAction(icon(QStringLiteral("normal-view"), true), tr("Normal View"), this);
    normalSizeAct->setStatusTip(tr("Normal View"));
    normalSizeAct->setEnabled(false);
    connect(normalSizeAct, &QAction::triggered, this, &MainWindow::normalSize);

    zoomToFitAct = new QAction(icon(QStringLiteral("zoom-to-fit"), true), tr("Zoom to Fit"), this);
    zoomToFitAct->setStatusTip(tr("Zoom to Fit"));
    zoomToFitAct->setEnabled(false);
    connect(zoomToFitAct, &QAction::triggered, this, &MainWindow::zoomToFit);

    aboutAct = new QAction(icon(QStringLiteral("information"), false), tr("About"), this);
    aboutAct->setStatusTip(tr("Show the application's About box"));
    connect(aboutAct, &QAction::triggered, this, &MainWindow::about);

    helpAct = new QAction(icon(QStringLiteral("help"), false), tr("Help"), this);
    helpAct->setStatusTip(tr("Show the application's Help"));
    helpAct->setShortcuts(QKeySequence::HelpContents);
    connect(helpAct, &QAction::triggered, this, &MainWindow::help);

    inpaintAct = new QAction(icon(QStringLiteral("run"), true), tr("Inpaint"), this);
    inpaintAct->setStatusTip(tr("Inpaint"));
    inpaintAct->setIconText(tr("Inpaint"));
    inpaintAct->setEnabled(false);
    connect(inpaintAct, &QAction::triggered, this, &MainWindow::inpaint);

    clearMaskAct = new QAction(icon(QStringLiteral("clear"), true), tr("Clear Mask"), this);
    clearMaskAct->setStatusTip(tr("Clear Mask"));
    clearMaskAct->setEnabled(false);
    connect(clearMaskAct, &QAction::triggered, canvas, &ScribbleArea::clearMask);

    // A run in hand keeps Inpaint off until its worker has finished.
    connect(canvas, &ScribbleArea::maskChanged, this,
            [this](bool hasMask) { inpaintAct->setEnabled(hasMask && !isRunning()); });
    connect(canvas, &ScribbleArea::maskChanged, clearMaskAct, &QAction::setEnabled);
    connect(canvas, &ScribbleArea::maskChanged, saveMaskAct, &QAction::setEnabled);

    markerAct = new QAction(icon(QStringLiteral("marker"), false), tr("Marker"), this);
    markerAct->setStatusTip(tr("Paint over unwanted object"));
    connect(markerAct, &QAction::triggered, this, &MainWindow::setMarker);

    lassoAct = new QAction(icon(QStringLiteral("lasso"), false), tr("Lasso"), this);
    lassoAct->setStatusTip(tr("Creates free-hand selection"));
    connect(lassoAct, &QAction::triggered, this, &MainWindow::setLasso);

    polygonAct = new QAction(icon(QStringLiteral("polygon"), false), tr("Polygonal Lasso"), this);
    polygonAct->setStatusTip(tr("Creates polygonal selection."));
    connect(polygonAct, &QAction::triggered, this, &MainWindow::setPolygon);

    magicWandAct = new QAction(icon(QStringLiteral("magic-wand"), false), tr("Magic Wand"), this);
    magicWandAct->setStatusTip(
        tr("Allows you to select an area of an image based on its colour."));
    connect(magicWandAct, &QAction::triggered, this, &MainWindow::setMagicWand);

    eraserAct = new QAction(icon(QStringLiteral("eraser"), false), tr("Eraser"), this);
    eraserAct->setStatusTip(tr("Erase markings"));
    connect(eraserAct, &QAction::triggered, this, &MainWindow::setEraser);

    toolGroup = new QActionGroup(this);
    for (QAction* action : {markerAct, magicWandAct, lassoAct, polygonAct, eraserAct}) {
        action->setCheckable(true);
        toolGroup->addAction(action);
    }
}

void MainWindow::createMenus()
{
    QMenu* file = menuBar()->addMenu(tr("File"));
    file->addAction(addImagesAct);
    file->addAction(addFolderOnlyAct);
    file->addAction(addFolderWithSubfoldersAct);
    file->addSeparator();
    file->addAction(removeAct);
    file->addAction(clearListAct);
    file->addSeparator();
    file->addAction(exitAct);

    QMenu* edit = menuBar()->addMenu(tr("Edit"));
    edit->addAction(undoAct);
    edit->addAction(redoAct);
    edit->addSeparator();
    edit->addAction(saveMaskAct);
    edit->addAction(loadMaskAct);

    QMenu* view = menuBar()->addMenu(tr("View"));
    view->addAction(zoomInAct);
    view->addAction(zoomOutAct);
    view->addAction(normalSizeAct);
    view->addAction(zoomToFitAct);
    view->addSeparator();

    menuBar()->addSeparator();

    QMenu* helpMenu = menuBar()->addMenu(tr("Help"));
    helpMenu->addAction(aboutAct);
    helpMenu->addAction(helpAct);
}

void MainWindow::createToolBars()
{
    fileToolBar = addToolBar(QStringLiteral("File"));
    const QSize iconSize = fileToolBar->iconSize().width() > 32 ? QSize(64, 64) : QSize(32, 32);
    addMenu = new QMenu(tr("Add"), this);
    addMenu->setIcon(icon(QStringLiteral("add"), false));
    addMenu->addAction(addImagesAct);
    addMenu->addAction(addFolderOnlyAct);
    addMenu->addAction(addFolderWithSubfoldersAct);
    addAct->setMenu(addMenu);
    fileToolBar->addAction(addAct);
    if (auto* button = qobject_cast<QToolButton*>(fileToolBar->widgetForAction(addAct))) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setPopupMode(QToolButton::InstantPopup);
    }
    fileToolBar->addAction(removeAct);

    editToolBar = addToolBar(QStringLiteral("Edit"));
    editToolBar->addAction(undoAct);
    editToolBar->addAction(redoAct);

    viewToolBar = addToolBar(QStringLiteral("View"));
    viewToolBar->addAction(zoomInAct);
    viewToolBar->addAction(zoomOutAct);
    viewToolBar->addAction(normalSizeAct);
    viewToolBar->addAction(zoomToFitAct);

    helpToolBar = addToolBar(QStringLiteral("Help"));
    helpToolBar->addAction(helpAct);

    inpaintToolBar = addToolBar(QStringLiteral("Inpaint"));
    inpaintToolBar->addAction(inpaintAct);
    if (auto* button = qobject_cast<QToolButton*>(inpaintToolBar->widgetForAction(inpaintAct))) {
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        button->setObjectName(QStringLiteral("inpaintBtn"));
    }
    inpaintToolBar->addAction(clearMaskAct);

    for (QToolBar* bar : {fileToolBar, editToolBar, viewToolBar, helpToolBar, inpaintToolBar})
        bar->setIconSize(iconSize);

    markerToolBar = addToolBar(QStringLiteral("Marker"));
    markerToolBar->addWidget(markerSizeBox);
    markerToolBar->hide();

    magicWandToolBar = addToolBar(QStringLiteral("MagicWand"));
    magicWandToolBar->addWidget(toleranceBox);
    magicWandToolBar->hide();

    toolsToolBar = new QToolBar(this);
    toolsToolBar->setIconSize(iconSize);
    addToolBar(Qt::LeftToolBarArea, toolsToolBar);
    const std::pair<QAction*, const char*> tools[] = {
        {markerAct, "markerBtn"}, {lassoAct, "lassoBtn"}, {polygonAct, "polygonalLassoBtn"},
        {magicWandAct, "magicWandBtn"}, {eraserAct, "eraserBtn"}};
    for (const auto& [action, name] : tools) {
        toolsToolBar->addAction(action);
        toolsToolBar->widgetForAction(action)->setObjectName(QLatin1String(name));
    }
    toolsToolBar->hide();

    for (QToolBar* bar : findChildren<QToolBar*>())
        bar->setMovable(false);
}

void MainWindow::createDock()
{
    filesDock = new QDockWidget(tr("Files"), this);
    filesDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    filesDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    filesDock->setMinimumWidth(315);
    filesDock->setMaximumWidth(315);
    filesDock->setTitleBarWidget(new QWidget(filesDock));
    fileList = new QListWidget(filesDock);
    fileList->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(fileList, &QListWidget::currentItemChanged, this, &MainWindow::currentItemChanged);
    filesDock->setWidget(fileList);
    addDockWidget(Qt::LeftDockWidgetArea, filesDock);
}

// ---- settings --------------------------------------------------------------

void MainWindow::readSettings()
{
    QSettings settings;
    settings.beginGroup(SettingsKeys::Group);
    settingsDlg->setJpegQuality(settings.value(SettingsKeys::JpegQuality, 80).toInt());
    settingsDlg->setDestPath(settings.value(SettingsKeys::DestPath, QString()).toString());
    settingsDlg->setDestBehaviour(settings.value(SettingsKeys::DestBehaviour, 1).toInt());
    markerSizeBox->slider->setValue(settings.value(SettingsKeys::MarkerSize, 20).toInt());
    // The slider announces changes only: a stored size that equals (or clamps
    // to) its present value would not reach the tool through the connection.
    markerTool->setMarkerSize(markerSizeBox->slider->value());
    autoAdjustMarkerSize = settings.value(SettingsKeys::AutoAdjustMarkerSize, true).toBool();
    localeName = settings.value(SettingsKeys::Locale, QLocale::system().name()).toString();
    debugEnabled = settings.value(SettingsKeys::Debug, false).toBool();
    // The program's developer diagnostics (refused files, metadata steps, the
    // run's timing) are for the "Debug" setting only; QT_LOGGING_RULES still
    // overrides this.
    QLoggingCategory::setFilterRules(debugEnabled ? QStringLiteral("default.debug=true")
                                                  : QStringLiteral("default.debug=false"));
    magicWandTool->setTolerance(settings.value(SettingsKeys::MagicWandTolerance, 32).toInt());
    toleranceBox->slider->setValue(magicWandTool->tolerance());
    // Likewise: the tool takes the clamped value even when the slider stayed.
    magicWandTool->setTolerance(toleranceBox->slider->value());
    settings.endGroup();
}

void MainWindow::writeSettings()
{
    QSettings settings;
    settings.beginGroup(SettingsKeys::Group);
    settings.setValue(SettingsKeys::JpegQuality, settingsDlg->jpegQuality());
    settings.setValue(SettingsKeys::DestPath, settingsDlg->destPath());
    settings.setValue(SettingsKeys::DestBehaviour, settingsDlg->destBehaviour());
    settings.setValue(SettingsKeys::MarkerSize, markerSizeBox->slider->value());
    settings.setValue(SettingsKeys::AutoAdjustMarkerSize, autoAdjustMarkerSize);
    settings.setValue(SettingsKeys::MagicWandTolerance, magicWandTool->tolerance());
    settings.setValue(SettingsKeys::Locale, localeName);
    settings.endGroup();
}

// ---- view ------------------------------------------------------------------

void MainWindow::updateViewActions()
{
    const bool hasImage = canvas->image() != nullptr;
    for (QAction* action : {zoomInAct, zoomOutAct, zoomToFitAct, normalSizeAct})
        action->setEnabled(hasImage);
    markerToolBar->hide();
    magicWandToolBar->hide();
    toolsToolBar->setVisible(hasImage);
    if (hasImage)
        toolChanged(canvas->currentTool());
}

void MainWindow::zoomFactorChanged(float zoomFactor)
{
    normalSizeAct->setEnabled(zoomFactor != 1.0f);
    zoomInAct->setEnabled(zoomFactor < ImageViewer::MaximumZoom);
    zoomOutAct->setEnabled(zoomFactor > ImageViewer::MinimumZoom);
}

void MainWindow::zoomIn()
{
    canvas->setZoomFactor(static_cast<float>(static_cast<double>(canvas->zoomFactor()) + ZoomStep));
    centerView();
}

void MainWindow::zoomOut()
{
    canvas->setZoomFactor(static_cast<float>(static_cast<double>(canvas->zoomFactor()) - ZoomStep));
    centerView();
}

void MainWindow::normalSize()
{
    canvas->setZoomFactor(1.0f);
    centerView();
}

void MainWindow::zoomToFit()
{
    if (!canvas->image())
        return;
    const QSize viewport = scrollArea->maximumViewportSize();
    const float byWidth = static_cast<float>(viewport.width())
                        / static_cast<float>(canvas->image()->width());
    const float byHeight = static_cast<float>(viewport.height())
                         / static_cast<float>(canvas->image()->height());
    canvas->setZoomFactor(std::min(byWidth, byHeight));
    fittedZoom = canvas->zoomFactor();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A view still fitted follows its size, so the first photo fills the
    // window once the window has its final size.
    if (watched == scrollArea && event->type() == QEvent::Resize && canvas->image()
        && canvas->zoomFactor() == fittedZoom)
        zoomToFit();
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::centerView()
{
    const QWidget* viewport = scrollArea->viewport();
    scrollArea->horizontalScrollBar()->setValue((canvas->width() - 1) / 2 - viewport->width() / 2);
    scrollArea->verticalScrollBar()->setValue((canvas->height() - 1) / 2 - viewport->height() / 2);
}

void MainWindow::ensureVisible(QPoint pos, QPoint globalPos)
{
    const QPoint v = scrollArea->viewport()->mapFromGlobal(globalPos);
    scrollArea->horizontalScrollBar()->setValue(pos.x() - v.x());
    scrollArea->verticalScrollBar()->setValue(pos.y() - v.y());
}

// ---- tools -----------------------------------------------------------------

void MainWindow::setMarker()
{
    markerAct->setChecked(true);
    canvas->setTool(markerTool);
    canvas->setSelectionMode(0);
}

void MainWindow::setEraser()
{
    eraserAct->setChecked(true);
    canvas->setTool(markerTool);
    canvas->setSelectionMode(1);
    markerToolBar->show();
}

void MainWindow::setLasso()
{
    canvas->setTool(lassoTool);
    canvas->setSelectionMode(0);
}

void MainWindow::setPolygon()
{
    canvas->setTool(polygonalLassoTool);
    canvas->setSelectionMode(0);
}

void MainWindow::setMagicWand(bool)
{
    canvas->setTool(magicWandTool);
    canvas->setSelectionMode(0);
}

void MainWindow::toolChanged(AbstractTool* tool)
{
    markerToolBar->hide();
    magicWandToolBar->hide();
    if (tool == markerTool)
        markerToolBar->show();
    else if (tool == magicWandTool)
        magicWandToolBar->show();
}

void MainWindow::increaseMarkerSize()
{
    if (canvas->currentTool() == markerTool)
        markerSizeBox->slider->setValue(markerSizeBox->slider->value() + 10);
}

void MainWindow::decreaseMarkerSize()
{
    if (canvas->currentTool() == markerTool)
        markerSizeBox->slider->setValue(markerSizeBox->slider->value() - 10);
}

// ---- messages, about, help ---------------------------------------------------

void MainWindow::showMessage(const QString& text)
{
    MessageDlg dialog(this);
    dialog.textLabel->setText(text);
    dialog.addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    dialog.exec();
}

void MainWindow::about()
{
    aboutDlg->setModal(true);
    aboutDlg->show();
}

void MainWindow::help()
{
    QDesktopServices::openUrl(QUrl(QString::fromLatin1(ProductLinks::Web), QUrl::TolerantMode));
}

// ---- window events ---------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A run in hand stops before the program ends, so that no file is left
    // half-written; the worker finishes the image in hand.
    if (worker) {
        // After inpaintFinished() the thread object lingers until its
        // deleteLater() runs, while the run itself has gone.
        if (batchRun)
            batchRun->cancelFlag = true;
        worker->wait();
    }
    writeSettings();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    QStringList paths;
    for (const QUrl& url : urls)
        paths << url.toLocalFile();
    addPaths(paths);
}

// ---- image list --------------------------------------------------------------

void MainWindow::addPaths(const QStringList& paths)
{
    for (const QString& path : paths) {
        if (path.isEmpty())
            continue;
        const QFileInfo info(path);
        if (info.isFile()) {
            addEntry(path);
        } else if (info.isDir()) {
            addFolder(path);
        }
    }
    updateListActions();
    fileList->setCurrentRow(0);
}

void MainWindow::addEntry(const QString& text)
{
    // Same characters, same case: the set finds it at once where a search of
    // the list would compare every entry for each new one.
    if (entryTexts.contains(text))
        return;
    entryTexts.insert(text);
    fileList->addItem(text);
}

void MainWindow::updateListActions()
{
    const bool filled = fileList->count() > 0;
    loadMaskAct->setEnabled(filled);
    clearListAct->setEnabled(filled);
}

void MainWindow::addFiles(const QStringList& names, const QString& folder)
{
    for (const QString& name : names) {
        if (folder.isEmpty())
            addEntry(name);
        else if (folder.endsWith(QDir::separator())) // the root
            addEntry(folder + name);
        else
            addEntry(folder + QDir::separator() + name);
    }
    updateListActions();
}

void MainWindow::addFolder(const QString& chosen)
{
    if (chosen.isEmpty())
        return;
    // "photos/" gives the entries "photos/a.jpg", not "photos//a.jpg".
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(chosen));
    QStringList names;
    for (const QString& path : tessaly::imagesInFolder(folder))
        names << QFileInfo(path).fileName();
    addFiles(names, folder);
    setRememberedFolder(canonicalParent(folder));
}

void MainWindow::addFolderTree(const QString& chosen)
{
    if (chosen.isEmpty())
        return;
    const QString folder = QDir::toNativeSeparators(QDir::cleanPath(chosen));
    // The walk itself (depth first, subfolders in name order, each folder once
    // even through links) is the command line's too.
    addFiles(tessaly::imagesInFolderTree(folder), QString());
    setRememberedFolder(canonicalParent(folder));
}

void MainWindow::addImages()
{
    const QStringList files = QFileDialog::getOpenFileNames(
        this, tr("Select one or more images to add"), windowFilePath(), ImageFilter);
    addFiles(files, QString());
    fileList->setCurrentRow(0);
    if (!files.isEmpty())
        setRememberedFolder(canonicalParent(files.first()));
}

void MainWindow::addFolderOnly()
{
    addFolder(QFileDialog::getExistingDirectory(
        this, tr("Add Directory"), windowFilePath(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks));
    fileList->setCurrentRow(0);
}

void MainWindow::addFolderWithSubfolders()
{
    addFolderTree(QFileDialog::getExistingDirectory(
        this, tr("Add Directory and All Subdirectories"), windowFilePath(),
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks));
    fileList->setCurrentRow(0);
}

void MainWindow::remove()
{
    QListWidgetItem* item = fileList->takeItem(fileList->currentRow());
    if (item)
        entryTexts.remove(item->text());
    delete item;
    if (fileList->count() == 0)
        canvas->update();
    updateListActions();
}

void MainWindow::clearList()
{
    fileList->clear();
    entryTexts.clear();
    canvas->setImage(nullptr);
    for (QAction* action :
         {zoomInAct, zoomOutAct, normalSizeAct, zoomToFitAct, loadMaskAct, clearListAct})
        action->setEnabled(false);
}

void MainWindow::currentItemChanged(QListWidgetItem* current, QListWidgetItem*)
{
    removeAct->setEnabled(current != nullptr);
    inpaintAct->setEnabled(false);
    clearMaskAct->setEnabled(false);
    saveMaskAct->setEnabled(false);

    // The mask leaves with the photo that showed it. A photo it could not
    // apply to leaves the held mask as it is, unless a mask was painted there
    // (or none was ever painted: then the sizes follow the photos).
    if (canvas->maskLayer()
        && (heldMask.isNull() || canvas->maskRect().isValid() || !heldMaskRect.isValid())) {
        heldMask = *canvas->maskLayer();
        heldMaskRect = canvas->maskRect();
    }
    canvas->setImage(nullptr);
    updateViewActions();
    if (!current) {
        heldMask = QImage(); // an emptied list starts afresh
        heldMaskRect = QRect();
        return;
    }

    const QString path = current->text();
    tessaly::ExifMetadata scratch;
    tessaly::ReadStatus status;
    QImage image = tessaly::loadImage(path, scratch, &status);
    if (image.isNull()) {
        showMessage(cannotReadText(path, status.error));
        return;
    }
    // The canvas, its tools and the engine read every pixel as one 32-bit word.
    if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_ARGB32
                                                              : QImage::Format_RGB32);
    canvas->setImage(new QImage(std::move(image)));
    updateViewActions();

    if (!heldMask.isNull()) {
        if (heldMask.size() == canvas->image()->size()) {
            canvas->setMask(heldMask, heldMaskRect);
            heldMask = QImage();
            heldMaskRect = QRect();
        } else {
            showMessage(tr("Tessaly can process images with the same size and orientation.\n"
                           "If you have images with different sizes or orientation please "
                           "process them separately."));
        }
    }
    zoomToFit();
    // A damaged file shows what could be decoded; a run passes it over.
    if (status.damaged)
        statusBar()->showMessage(
            tr("%1 is damaged and will be passed over: %2").arg(path, status.error));
    else
        statusBar()->showMessage(tr("File loaded"), 2000);
}

// ---- mask files --------------------------------------------------------------

void MainWindow::saveMask()
{
    QString name = QFileDialog::getSaveFileName(
        this, tr("Save As"), windowFilePath() + QStringLiteral("-mask"), MaskFilter);
    if (name.isEmpty() || !canvas->maskLayer())
        return;
    // The writer takes the format from the suffix: a name without one (the
    // proposal has none) or with one that names no image format is a PNG file.
    QByteArray format = QFileInfo(name).suffix().toLower().toLatin1();
    if (!QImageWriter::supportedImageFormats().contains(format)) {
        name += QStringLiteral(".png");
        format = "png";
        // The dialog asked before replacing the name as typed, not this one.
        if (QFileInfo::exists(name)
            && QMessageBox::question(this, QStringLiteral("Tessaly"),
                                     tr("%1 already exists.\nDo you want to replace it?").arg(name),
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
                != QMessageBox::Yes)
            return;
    }
    // Written beside and then put in place: a failed write leaves no part
    // file and keeps a file it would have replaced.
    QSaveFile file(name);
    QString error;
    if (!file.open(QIODevice::WriteOnly)) {
        error = file.errorString();
    } else {
        QImageWriter writer(&file, format);
        if (!writer.write(*canvas->maskLayer())) {
            error = writer.errorString();
            file.cancelWriting();
        } else if (!file.commit()) {
            error = file.errorString();
        }
    }
    if (!error.isEmpty())
        showMessage(tr("Cannot write file %1.").arg(name) + QLatin1Char('\n') + error);
}

void MainWindow::loadMask()
{
    if (!canvas->image()) {
        showMessage(tr("You must first add image."));
        return;
    }
    const QString name = QFileDialog::getOpenFileName(
        this, tr("Open Mask"), canonicalParent(windowFilePath()), MaskFilter);
    if (name.isEmpty())
        return;
    tessaly::ReadStatus status;
    const QImage mask = tessaly::loadMaskLayer(name, &status);
    if (mask.isNull()) {
        showMessage(cannotReadText(name, status.error));
    } else if (mask.size() != canvas->image()->size()) {
        const QSize image = canvas->image()->size();
        showMessage(tr("Mask size not equal image size.") + QLatin1Char('\n')
                    + tr("The mask is %1 × %2 pixels, the image %3 × %4 pixels.")
                          .arg(mask.width())
                          .arg(mask.height())
                          .arg(image.width())
                          .arg(image.height()));
    } else {
        canvas->setMask(mask);
    }
}

// ---- run control -------------------------------------------------------------

void MainWindow::inpaint()
{
    if (isRunning() || !confirmLargeMask())
        return;
    if (settingsDlg->exec() != QDialog::Accepted) {
        readSettings();
        return;
    }
    writeSettings();

    QStringList paths;
    paths.reserve(fileList->count());
    for (int row = 0; row < fileList->count(); ++row)
        paths << fileList->item(row)->text();
    if (settingsDlg->destBehaviour() == tessaly::IntoFolder
        && outputFolderHoldsSources(paths, settingsDlg->destPath()))
        return;

    runInputs = tessaly::RunInputs();
    runInputs.paths = paths;
    runInputs.destinationMode = settingsDlg->destBehaviour();
    runInputs.destinationFolder = settingsDlg->destPath();
    runInputs.jpegQuality = settingsDlg->jpegQuality();
    runInputs.maskRect = canvas->maskRect();
    runInputs.maskLayer = *canvas->maskLayer();
    runInputs.donorLayer = *canvas->donorLayer();
    runInputs.levelCount = tessaly::levelCountFor(tessaly::toPixelRect(runInputs.maskRect));
    runInputs.debugEnabled = debugEnabled;

    batchRun = std::make_unique<tessaly::BatchRun>(runInputs);
    // The run keeps the part of the layers it needs; copies held here would
    // keep two photo-sized layers alive once the canvas changes its own.
    runInputs.maskLayer = QImage();
    runInputs.donorLayer = QImage();
    batchRun->progress = [this](int value) { emit progress(value); };
    // Queued like the progress values, so a photo's end arrives after its
    // values and before the next photo's. What became of it is read from
    // results() once the run has ended: a failure is told once, in the report.
    batchRun->imageDone = [this](int index, const tessaly::ImageResult&) {
        QMetaObject::invokeMethod(this, [this, index] { imageDone(index); }, Qt::QueuedConnection);
    };

    worker = new InpaintThread(this);
    connect(worker, &QThread::finished, this, &MainWindow::inpaintFinished);
    connect(worker, &QThread::finished, worker, &QObject::deleteLater);
    inpaintAct->setEnabled(false);
    RunReport::clearMarks(fileList);

    runProgress->start(runInputs.paths, runInputs.levelCount * 100);
    worker->start(QThread::InheritPriority);
    progressDialog->exec();
}

bool MainWindow::confirmLargeMask()
{
    // A mask over most of the photo is more likely a mask read or painted
    // the wrong way round than an object to remove: the user says so first.
    if (!canvas->maskLayer())
        return false; // no photo shown: nothing to run on
    const double fraction = tessaly::maskedFraction(*canvas->maskLayer());
    if (fraction <= 0.5)
        return true;
    MessageDlg dialog(this);
    dialog.textLabel->setText(
        tr("The mask covers %1% of the photo: most of every photo of the list would be "
           "replaced.\nInpaint anyway?")
            .arg(static_cast<int>(std::ceil(fraction * 100.0))));
    dialog.addButton(tr("Inpaint"), QDialogButtonBox::YesRole);
    dialog.addButton(tr("Cancel"), QDialogButtonBox::NoRole);
    // Escape and the title bar's close give 0: no run.
    return dialog.exec() == QDialogButtonBox::YesRole;
}

bool MainWindow::outputFolderHoldsSources(const QStringList& paths, const QString& folder)
{
    // Results written into a folder of the list's photos would replace them
    // under their own names: refused before anything is written.
    const QString target = QFileInfo(folder).canonicalFilePath();
    if (target.isEmpty())
        return false; // no such folder yet: it holds nothing
    QHash<QString, QString> canonicalOf; // a photo's folder -> its canonical path
    for (const QString& path : paths) {
        const QString parent = QFileInfo(path).absolutePath();
        auto found = canonicalOf.find(parent);
        if (found == canonicalOf.end())
            found = canonicalOf.insert(parent, QFileInfo(parent).canonicalFilePath());
        if (found.value() == target) {
            showMessage(tr("The output folder %1 holds photos of the list: the results would "
                           "replace them.\nPlease choose another folder.")
                            .arg(folder));
            return true;
        }
    }
    return false;
}

void MainWindow::inpaintProc()
{
    batchRun->run();
}

void MainWindow::threadProgress2(int val)
{
    if (batchRun)
        runProgress->setValue(val);
}

void MainWindow::imageDone(int index)
{
    if (batchRun)
        runProgress->imageEnded(index);
}

void MainWindow::inpaintFinished()
{
    runProgress->stop();
    progressDialog->reset(); // hides it, ending its modal run
    const RunReport report(runInputs.paths, batchRun->results());
    batchRun.reset();
    runInputs = tessaly::RunInputs();
    reportRun(report);
}

void MainWindow::reportRun(const RunReport& report)
{
    report.markEntries(fileList);

    // A photo written over shows as it is now, with the mask carried over.
    QStringList written;
    for (const QString& path : report.writtenPaths())
        written << QFileInfo(path).absoluteFilePath();
    QListWidgetItem* current = fileList->currentItem();
    if (current && written.contains(QFileInfo(current->text()).absoluteFilePath()))
        currentItemChanged(current, nullptr);

    inpaintAct->setEnabled(canvas->maskRect().isValid());
    statusBar()->showMessage(report.summary());
    // A window closed during the run (it waited for the worker) reports nothing.
    if (!report.allWritten() && isVisible()) {
        RunReportDlg dialog(report, this);
        dialog.exec();
    }
}

void MainWindow::cancel()
{
    runProgress->stop(); // a value still queued must not show the dialog again
    if (batchRun)
        batchRun->cancelFlag = true;
}
