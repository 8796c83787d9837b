/*
 * The main window of a batch photo-inpainting tool. It builds the canvas and its five tools, the
 * actions, menus, tool bars and the file list dock, and wires them to one another. Choosing a list
 * entry loads that photo into the canvas through ShownPhoto. After a run, ReviewController may
 * substitute the photo as it was before the run. The mask painted there, with the settings
 * dialog's choices, becomes the RunInputs handed to RunController, whose finished report marks the
 * list and reloads the shown entry. Settings are read once at construction and written before each
 * run and on close.
 */
#include "ui/mainwindow.h"

#include "app/settingskeys.h"
#include "ui/placementbox.h"
#include "canvas/draggablescrollarea.h"
#include "canvas/lassotool.h"
#include "canvas/magicwandtool.h"
#include "canvas/markertool.h"
#include "canvas/polygonallassotool.h"
#include "canvas/sampletool.h"
#include "canvas/scribblearea.h"
#include "engine/inpaint.h"
#include "engine/qt/qtpixels.h"
#include "ui/aboutdlg.h"
#include "ui/actiontable.h"
#include "ui/imagelist.h"
#include "ui/maskfiledialogs.h"
#include "ui/messagedlg.h"
#include "ui/previewactions.h"
#include "ui/previewcontroller.h"
#include "ui/helpwindow.h"
#include "ui/productlinks.h"
#include "ui/reviewcontroller.h"
#include "ui/runcontroller.h"
#include "ui/runreport.h"
#include "ui/runreportdlg.h"
#include "ui/settingsdlg.h"
#include "ui/shownphoto.h"
#include "ui/sliderspinbox.h"

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QDockWidget>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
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

namespace {

// Filter offered by the Add Images dialog; dropped files reach addPaths without passing through
// it.
const QString ImageFilter = QStringLiteral("(*.jpg *.jpeg *.bmp *.png *.tif *.tiff)");
// Added to or taken from the zoom factor on each Zoom In or Zoom Out, so 1.0 becomes 1.12, then
// 1.24.
constexpr double ZoomStep = 0.12;

// Canonical path of the folder holding path: "/a/b/../c/x.jpg" gives "/a/c", and a folder path
// "/a/c" gives "/a". QFileInfo gives an empty string when that folder does not exist.
QString canonicalParent(const QString& path)
{
    return QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
}

} // namespace

// The five tools are all built on the canvas, and shownPhoto is bound to the same canvas. The
// body's order matters, because later steps read members that earlier steps set.
MainWindow::MainWindow()
    : QMainWindow(nullptr)
    , canvas(new ScribbleArea)
    , scrollArea(new DraggableScrollArea)
    , markerTool(new MarkerTool(canvas))
    , magicWandTool(new MagicWandTool(canvas))
    , lassoTool(new LassoTool(canvas))
    , polygonalLassoTool(new PolygonalLassoTool(canvas))
    , sampleTool(new SampleTool(canvas))
    , shownPhoto(canvas)
{
    // Switches off the window's right-click menu, which a QMainWindow would otherwise fill with
    // its tool bars and dock for hiding.
    setContextMenuPolicy(Qt::NoContextMenu);
    canvas->setBackgroundRole(QPalette::Base);
    // With the scroll area resizing its widget, an Ignored policy leaves the canvas's size to the
    // scroll area rather than to the canvas's size hint.
    canvas->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // The tools live as long as the window; they go after the canvas's last use.
    for (AbstractTool* tool : std::initializer_list<AbstractTool*>{
             markerTool, magicWandTool, lassoTool, polygonalLassoTool, sampleTool})
        tool->setParent(this);
    // Closing the window also deletes it, so the destructor's stop of the run follows every close.
    setAttribute(Qt::WA_DeleteOnClose);

    runController = new RunController(this);
    // Each finished run's report arrives in reportRun, which clears runActive and reloads the
    // shown entry.
    connect(runController, &RunController::finished, this, &MainWindow::reportRun);

    aboutDlg = new AboutDlg(this);
    settingsDlg = new SettingsDlg(this);

    scrollArea->setBackgroundRole(QPalette::Dark);
    scrollArea->setWidget(canvas);
    scrollArea->setWidgetResizable(true);
    setMinimumSize(900, 600);
    setCentralWidget(scrollArea);
    // Resizes of the scroll area come to eventFilter, which refits a view that is still fitted.
    scrollArea->installEventFilter(this);

    markerSizeBox = new SliderSpinBox(this);
    markerSizeBox->label->setText(tr("Marker\nSize"));
    // The slider keeps its value within 1 to 500, which also bounds the steps of
    // increaseMarkerSize and decreaseMarkerSize.
    markerSizeBox->setRange(1, 500);
    connect(markerSizeBox, &SliderSpinBox::valueChanged, markerTool, &MarkerTool::setMarkerSize);

    auto* smaller = new QShortcut(QKeySequence(QStringLiteral("[")), this);
    auto* larger = new QShortcut(QKeySequence(QStringLiteral("]")), this);
    // WindowShortcut lets "[" and "]" act while any widget of this window has focus, not only the
    // canvas.
    smaller->setContext(Qt::WindowShortcut);
    larger->setContext(Qt::WindowShortcut);
    connect(smaller, &QShortcut::activated, this, &MainWindow::decreaseMarkerSize);
    connect(larger, &QShortcut::activated, this, &MainWindow::increaseMarkerSize);

    toleranceBox = new SliderSpinBox(this);
    toleranceBox->label->setText(tr("Tolerance"));
    // Tolerance is bounded to 0–255 by this slider; readSettings relies on that bound to clamp a
    // stored value.
    toleranceBox->setRange(0, 255);
    connect(toleranceBox, &SliderSpinBox::valueChanged, magicWandTool, &MagicWandTool::setTolerance);

    // The sampling tool's option bar: what it paints, and its brush's size.
    sampleModeBox = new QComboBox(this);
    sampleModeBox->setObjectName(QStringLiteral("sampleModeBox"));
    // The index is cast straight to SampleMode, so these items must stay in the order of that
    // enum's values.
    sampleModeBox->addItems({tr("Copy from here"), tr("Never copy from here"), tr("Erase sampling")});
    connect(sampleModeBox, QOverload<int>::of(&QComboBox::currentIndexChanged), sampleTool,
            [this](int index) { sampleTool->setMode(static_cast<SampleMode>(index)); });
    sampleSizeBox = new SliderSpinBox(this);
    sampleSizeBox->label->setText(tr("Brush\nSize"));
    sampleSizeBox->setRange(1, 500);
    // Start value until readSettings puts the stored size in place.
    sampleSizeBox->slider->setValue(SampleTool::DefaultBrushSize);
    connect(sampleSizeBox, &SliderSpinBox::valueChanged, sampleTool, &SampleTool::setBrushSize);

    setAcceptDrops(true);
    // The preview fills the photo of the list that is shown, as a run would.
    preview = new PreviewController(canvas, this);
    // fileList and review are read each time the preview asks, not now. fileList stays null until
    // createDock, hence its check.
    preview->setPhotoPath([this] {
        // A reviewed entry shows its photo as it was before the run.
        const QListWidgetItem* item = fileList ? fileList->currentItem() : nullptr;
        return item ? review->shownFile() : QString();
    });
    // Previews blend edges as the settings dialog says, as runOn sets inputs.blendEdges for a run.
    preview->setRunSettings(
        [this](tessaly::RunInputs& inputs) { inputs.blendEdges = settingsDlg->blendEdges(); });
    review = new ReviewController(canvas, this);
    // ReviewController learns whenever the preview starts or stops being shown.
    connect(preview, &PreviewController::shownChanged, review, &ReviewController::previewShown);
    connect(preview, &PreviewController::failed, this,
            [this](const QString& message) { statusBar()->showMessage(message); });
    createActions();
    // The mask overlay's opacities offered in the View menu, in per cent.
    maskOpacityGroup = new QActionGroup(this);
    // Five choices; each keeps its per cent in its data, which the triggered handler and
    // setMaskOpacity read back.
    for (const int percent : {30, 45, 60, 75, 90}) {
        QAction* choice = maskOpacityGroup->addAction(tr("%1 %").arg(percent));
        choice->setCheckable(true);
        choice->setData(percent);
    }
    connect(maskOpacityGroup, &QActionGroup::triggered, this,
            [this](QAction* choice) { setMaskOpacity(choice->data().toInt()); });
    // Takes four actions made by createActions, so it must come after it.
    previewActions = new PreviewActions(
        preview, canvas, {previewAct, livePreviewAct, showOriginalAct, splitViewAct}, this);
    // readSettings needs the sliders, tools, preview and opacity group made above. createMenus
    // needs the opacity group, and createToolBars needs previewActions for its indicator.
    readSettings();
    createMenus();
    createToolBars();
    statusBar()->showMessage(tr("Ready"));
    zoomReadout = new QLabel(this);
    zoomReadout->setObjectName(QStringLiteral("zoomReadout"));
    statusBar()->addPermanentWidget(zoomReadout);
    // The dock comes last; updateSelectionActions, already connected to inpaintAct, returns early
    // until fileList exists.
    createDock();

    // Starts as setMarker would leave it, with the marker checked, active and selecting.
    markerAct->setChecked(true);
    canvas->setTool(markerTool);
    canvas->setSelectionMode(ScribbleArea::Select);

    // The worker's values pass through the window's own signal, emitted on
    // the worker thread; they reach the dialog queued on the GUI thread.
    connect(runController, &RunController::progress, this, &MainWindow::progress,
            Qt::DirectConnection);
    // Unlike the connection above, this one is automatic, so the progress values cross to the
    // controller's thread queued.
    connect(this, &MainWindow::progress, runController, &RunController::threadProgress2);
    connect(canvas, &ScribbleArea::zoomFactorChanged, this, &MainWindow::zoomFactorChanged);
    connect(canvas, &ScribbleArea::ensureVisible, this, &MainWindow::ensureVisible);
    // The tool's option bar follows the canvas's tool, whichever way the tool was changed.
    connect(canvas, &ScribbleArea::toolChanged, this, &MainWindow::toolChanged);

    // The Pictures folder is where the file dialogs first open; value(0) gives an empty string
    // when the platform lists none.
    setRememberedFolder(
        QStandardPaths::standardLocations(QStandardPaths::PicturesLocation).value(0));
}

MainWindow::~MainWindow()
{
    // The worker reports through this window's signal: it ends first.
    runController->stop();
}

bool MainWindow::isRunning() const
{
    // True while the controller's worker is still at work; runOn refuses a second run on it.
    return runController->isRunning();
}

// The folder the file dialogs open in is kept as the window's file path. windowFilePath() reads it
// back in the dialogs and in saveMask's suggested name.
void MainWindow::setRememberedFolder(const QString& folder)
{
    setWindowFilePath(folder);
}

void MainWindow::createActions()
{
    toolGroup = new QActionGroup(this);
    // Each row names a member pointer that receives its action, so every QAction member listed in
    // actionTable is set here.
    for (const ActionTable::Row<MainWindow>& row : actionTable()) {
        const QString text = tr(row.text);
        // Undo and redo come from the stack, which keeps their state and
        // their text: the prefix, then the text of the command at hand.
        QAction* action = row.member == &MainWindow::undoAct
                              ? canvas->undoStack()->createUndoAction(this, text)
                          : row.member == &MainWindow::redoAct
                              ? canvas->undoStack()->createRedoAction(this, text)
                              : new QAction(text, this);
        ActionTable::setUp(action, row, text, tr(row.statusTip), this);
        // Stores the new action in the member named by the row, e.g. markerAct.
        this->*row.member = action;
        // Rows placed on the tools bar form one exclusive group.
        if (row.places & ToolsBar)
            toolGroup->addAction(action); // checking one unchecks the others
    }

    // Exit closes every window, so each runs closeEvent: it stops its run and writes settings.
    connect(exitAct, &QAction::triggered, qApp, &QApplication::closeAllWindows);
    connect(clearMaskAct, &QAction::triggered, canvas, &ScribbleArea::clearMask);
    // Triggered passes the checked state, which setMagicWand ignores.
    connect(magicWandAct, &QAction::triggered, this, &MainWindow::setMagicWand);

    // The keys other photo tools use, beside the platform's standard ones.
    const std::pair<QAction* MainWindow::*, const char*> keys[] = {
        {&MainWindow::markerAct, "B"},          {&MainWindow::eraserAct, "E"},
        {&MainWindow::lassoAct, "L"},           {&MainWindow::polygonAct, "Shift+L"},
        {&MainWindow::magicWandAct, "W"},       {&MainWindow::zoomToFitAct, "Ctrl+0"},
        {&MainWindow::normalSizeAct, "Ctrl+1"}, {&MainWindow::zoomInAct, "Ctrl+="},
        {&MainWindow::zoomOutAct, "Ctrl+-"},    {&MainWindow::redoAct, "Ctrl+Y"},
        {&MainWindow::showMaskAct, "H"},        {&MainWindow::sampleAct, "S"}};
    // The mask starts shown, so showMask passes true until the action is unchecked.
    showMaskAct->setChecked(true);
    // Adds each key as a further shortcut of its action, e.g. Ctrl+= for Zoom In.
    for (const auto& [member, key] : keys)
        ActionTable::addShortcut(this->*member, QKeySequence(QLatin1String(key)));
    // Runs after the keys above are added, for every row of the table.
    for (const ActionTable::Row<MainWindow>& row : actionTable())
        ActionTable::showShortcutInToolTip(this->*row.member);

    // While a tool holds a stroke the mask is mid-change and the stroke not
    // yet recorded: undo and redo wait for the release.
    connect(canvas, &ScribbleArea::strokeActiveChanged, this, [this](bool active) {
        // Checked against the stack again, since the stack's own enabling would otherwise be
        // overridden until the next change.
        undoAct->setEnabled(!active && canvas->undoStack()->canUndo());
        redoAct->setEnabled(!active && canvas->undoStack()->canRedo());
    });
    // A run in hand keeps Inpaint off until its worker has finished.
    connect(canvas, &ScribbleArea::maskChanged, this,
            [this](bool hasMask) { inpaintAct->setEnabled(hasMask && !isRunning()); });
    // Clear Mask is on exactly while the canvas has a mask.
    connect(canvas, &ScribbleArea::maskChanged, clearMaskAct, &QAction::setEnabled);
    // Inpaint selected may run when Inpaint may, on a selection.
    connect(inpaintAct, &QAction::changed, this, &MainWindow::updateSelectionActions);
    // Save Mask follows the same signal as Clear Mask.
    connect(canvas, &ScribbleArea::maskChanged, saveMaskAct, &QAction::setEnabled);
}

void MainWindow::createMenus()
{
    // Each menu receives the table's rows flagged for that place, in table order.
    ActionTable::place(this, actionTable(), FileMenu, menuBar()->addMenu(tr("File")));
    ActionTable::place(this, actionTable(), EditMenu, menuBar()->addMenu(tr("Edit")));
    QMenu* view = menuBar()->addMenu(tr("View"));
    ActionTable::place(this, actionTable(), ViewMenu, view);
    // Right after Show Mask: how opaque the overlay is when shown.
    const QList<QAction*> placed = view->actions();
    // One past Show Mask's index. If Show Mask is last, value() returns null and insertMenu
    // appends the submenu at the end.
    const int afterShowMask = placed.indexOf(showMaskAct) + 1;
    QMenu* opacity = new QMenu(tr("Mask Opacity"), view);
    opacity->addActions(maskOpacityGroup->actions());
    view->insertMenu(placed.value(afterShowMask), opacity);
    // Whatever is added to the View menu later is set off by a separator.
    view->addSeparator();
    ActionTable::place(this, actionTable(), RunMenu, menuBar()->addMenu(tr("Run")));
    menuBar()->addSeparator();
    ActionTable::place(this, actionTable(), HelpMenu, menuBar()->addMenu(tr("Help")));
}

void MainWindow::createToolBars()
{
    fileToolBar = addToolBar(QStringLiteral("File"));
    // A default icon width above 32 leads to 64×64 icons, otherwise 32×32; the loop below applies
    // the size to every bar made so far.
    const QSize iconSize = fileToolBar->iconSize().width() > 32 ? QSize(64, 64) : QSize(32, 32);
    addMenu = new QMenu(tr("Add"), this);
    addMenu->setIcon(ActionTable::icon("add", false));
    ActionTable::place(this, actionTable(), AddMenu, addMenu);
    // The Add button carries the Add menu, whose rows name the different ways of adding photos.
    addAct->setMenu(addMenu);
    ActionTable::place(this, actionTable(), FileBar, fileToolBar);
    // The Add button opens its menu as soon as it is pressed.
    qobject_cast<QToolButton*>(fileToolBar->widgetForAction(addAct))
        ->setPopupMode(QToolButton::InstantPopup);

    // The bars added along the top, in this order.
    const std::pair<const char*, Place> topBars[] = {
        {"Edit", EditBar}, {"View", ViewBar}, {"Help", HelpBar}, {"Inpaint", InpaintBar}};
    for (const auto& [title, place] : topBars) {
        QToolBar* bar = addToolBar(QLatin1String(title));
        ActionTable::place(this, actionTable(), place, bar);
        // Only the Inpaint bar carries the preview indicator.
        if (place == InpaintBar)
            previewActions->addIndicatorTo(bar);
    }
    // Covers the bars made so far. The tools bar, made later, takes the size directly.
    for (QToolBar* bar : findChildren<QToolBar*>())
        bar->setIconSize(iconSize);

    // The three option bars start hidden; toolChanged shows the one for the tool in hand.
    markerToolBar = addToolBar(QStringLiteral("Marker"));
    markerToolBar->addWidget(markerSizeBox);
    markerToolBar->hide();

    magicWandToolBar = addToolBar(QStringLiteral("MagicWand"));
    magicWandToolBar->addWidget(toleranceBox);
    magicWandToolBar->hide();

    sampleToolBar = addToolBar(QStringLiteral("Sample"));
    sampleToolBar->addWidget(sampleModeBox);
    sampleToolBar->addWidget(sampleSizeBox);
    sampleToolBar->hide();

    // The tools bar sits at the left and stays hidden until updateViewActions finds a photo.
    toolsToolBar = new QToolBar(this);
    toolsToolBar->setIconSize(iconSize);
    addToolBar(Qt::LeftToolBarArea, toolsToolBar);
    ActionTable::place(this, actionTable(), ToolsBar, toolsToolBar);
    toolsToolBar->hide();

    // Runs after every bar exists, so no bar can be dragged elsewhere.
    for (QToolBar* bar : findChildren<QToolBar*>())
        bar->setMovable(false);
}

void MainWindow::createDock()
{
    filesDock = new QDockWidget(tr("Files"), this);
    filesDock->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // Without features the dock can be neither closed, moved nor floated. The empty title widget
    // below hides its title bar.
    filesDock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    // Equal minimum and maximum fix the dock at 315 pixels wide.
    filesDock->setMinimumWidth(315);
    filesDock->setMaximumWidth(315);
    filesDock->setTitleBarWidget(new QWidget(filesDock));
    fileList = new ImageList(filesDock);
    connect(fileList, &QListWidget::currentItemChanged, this, &MainWindow::currentItemChanged);
    // The list's own remove requests go through remove(), which also updates the list actions.
    connect(fileList, &ImageList::removeRequested, this, &MainWindow::remove);
    // Several entries may be chosen for Inpaint selected and Revert, which
    // the entries' own menu offers too.
    fileList->setSelectionMode(QAbstractItemView::ExtendedSelection);
    connect(fileList, &QListWidget::itemSelectionChanged, this,
            &MainWindow::updateSelectionActions);
    // A right-click on the list offers the actions added to it just below.
    fileList->setContextMenuPolicy(Qt::ActionsContextMenu);
    fileList->addActions({inpaintSelectedAct, revertAct});
    filesDock->setWidget(fileList);
    addDockWidget(Qt::LeftDockWidgetArea, filesDock);
}

// ---- settings --------------------------------------------------------------

void MainWindow::readSettings()
{
    // Each key's default applies when the key is absent, e.g. JPEG quality 80, marker size 20 and
    // tolerance 32.
    QSettings settings;
    settings.beginGroup(SettingsKeys::Group);
    settingsDlg->setJpegQuality(settings.value(SettingsKeys::JpegQuality, 80).toInt());
    settingsDlg->setKeepJpegBlocks(settings.value(SettingsKeys::KeepJpegBlocks, false).toBool());
    settingsDlg->placementBox->setPlacementName(
        settings.value(SettingsKeys::MaskPlacement, QStringLiteral("same")).toString());
    // Radius 0 is the default; runOn only takes a locate reference when the radius is above 0.
    settingsDlg->placementBox->setLocateRadius(settings.value(SettingsKeys::LocateRadius, 0).toInt());
    settingsDlg->placementBox->setFillWhenNotFound(
        settings.value(SettingsKeys::FillWhenNotFound, false).toBool());
    settingsDlg->setKeepReplacedOriginals(
        settings.value(SettingsKeys::KeepReplacedOriginals, true).toBool());
    settingsDlg->setDestPath(settings.value(SettingsKeys::DestPath, QString()).toString());
    settingsDlg->setDestBehaviour(settings.value(SettingsKeys::DestBehaviour, 1).toInt());
    settingsDlg->setParallelJobs(settings.value(SettingsKeys::ParallelJobs, 1).toInt());
    settingsDlg->setBlendEdges(settings.value(SettingsKeys::BlendEdges, false).toBool());
    // The slider clamps the stored size to 1–500.
    markerSizeBox->slider->setValue(settings.value(SettingsKeys::MarkerSize, 20).toInt());
    // The slider announces changes only: a stored size that equals (or clamps
    // to) its present value would not reach the tool through the connection.
    markerTool->setMarkerSize(markerSizeBox->slider->value());
    sampleSizeBox->slider->setValue(
        settings.value(SettingsKeys::SampleBrushSize, SampleTool::DefaultBrushSize).toInt());
    sampleTool->setBrushSize(sampleSizeBox->slider->value());
    // Whether the marker's size should follow anything is only stored and written back here.
    autoAdjustMarkerSize = settings.value(SettingsKeys::AutoAdjustMarkerSize, true).toBool();
    localeName = settings.value(SettingsKeys::Locale, QLocale::system().name()).toString();
    // Also handed to every run through RunInputs.
    debugEnabled = settings.value(SettingsKeys::Debug, false).toBool();
    // The program's developer diagnostics (refused files, metadata steps, the
    // run's timing) are for the "Debug" setting only; QT_LOGGING_RULES still
    // overrides this.
    QLoggingCategory::setFilterRules(debugEnabled ? QStringLiteral("default.debug=true")
                                                  : QStringLiteral("default.debug=false"));
    // Stored value first to the tool; the slider then copies it and clamps it. A stored 300 shows
    // as 255 and goes back to the tool as 255.
    magicWandTool->setTolerance(settings.value(SettingsKeys::MagicWandTolerance, 32).toInt());
    toleranceBox->slider->setValue(magicWandTool->tolerance());
    // Likewise: the tool takes the clamped value even when the slider stayed.
    magicWandTool->setTolerance(toleranceBox->slider->value());
    // Live previewing, as last written by writeSettings.
    preview->setLive(settings.value(SettingsKeys::LivePreview, false).toBool());
    // A stored value goes through setMaskOpacity's clamp; a value that is not one of the menu's
    // five leaves none checked.
    setMaskOpacity(settings.value(SettingsKeys::MaskOpacity, 60).toInt());
    settings.endGroup();
}

void MainWindow::writeSettings()
{
    QSettings settings;
    // The same group and keys as readSettings, so one read after this write restores every value.
    settings.beginGroup(SettingsKeys::Group);
    settings.setValue(SettingsKeys::JpegQuality, settingsDlg->jpegQuality());
    settings.setValue(SettingsKeys::KeepJpegBlocks, settingsDlg->keepJpegBlocks());
    settings.setValue(SettingsKeys::MaskPlacement, settingsDlg->placementBox->placementName());
    settings.setValue(SettingsKeys::LocateRadius, settingsDlg->placementBox->locateRadius());
    settings.setValue(SettingsKeys::FillWhenNotFound,
                      settingsDlg->placementBox->fillWhenNotFound());
    settings.setValue(SettingsKeys::KeepReplacedOriginals, settingsDlg->keepReplacedOriginals());
    settings.setValue(SettingsKeys::DestPath, settingsDlg->destPath());
    settings.setValue(SettingsKeys::DestBehaviour, settingsDlg->destBehaviour());
    settings.setValue(SettingsKeys::ParallelJobs, settingsDlg->parallelJobs());
    settings.setValue(SettingsKeys::BlendEdges, settingsDlg->blendEdges());
    settings.setValue(SettingsKeys::MarkerSize, markerSizeBox->slider->value());
    settings.setValue(SettingsKeys::SampleBrushSize, sampleSizeBox->slider->value());
    settings.setValue(SettingsKeys::AutoAdjustMarkerSize, autoAdjustMarkerSize);
    settings.setValue(SettingsKeys::MagicWandTolerance, magicWandTool->tolerance());
    settings.setValue(SettingsKeys::LivePreview, preview->isLive());
    // The canvas holds a fraction; it is stored as whole per cent, so 0.6 becomes 60.
    settings.setValue(SettingsKeys::MaskOpacity,
                      qRound(canvas->maskOpacity() * 100.0f));
    settings.setValue(SettingsKeys::Locale, localeName);
    settings.endGroup();
}

// ---- view ------------------------------------------------------------------

void MainWindow::updateViewActions()
{
    // Zoom actions and the tools bar are available only while the canvas holds a photo.
    const bool hasImage = canvas->image() != nullptr;
    for (QAction* action : {zoomInAct, zoomOutAct, zoomToFitAct, normalSizeAct})
        action->setEnabled(hasImage);
    // All option bars go first, and toolChanged reopens the one for the current tool.
    markerToolBar->hide();
    magicWandToolBar->hide();
    sampleToolBar->hide();
    toolsToolBar->setVisible(hasImage);
    showZoom();
    if (hasImage)
        toolChanged(canvas->currentTool());
}

void MainWindow::zoomFactorChanged(float zoomFactor)
{
    // Normal Size stays enabled unless the factor is exactly 1.
    normalSizeAct->setEnabled(zoomFactor != 1.0f);
    // Each zoom direction greys out once the factor reaches its bound.
    zoomInAct->setEnabled(zoomFactor < ImageViewer::MaximumZoom);
    zoomOutAct->setEnabled(zoomFactor > ImageViewer::MinimumZoom);
    showZoom();
}

// Shows the factor as whole per cent, e.g. 0.456 as "46%", and shows nothing while no photo is
// loaded.
void MainWindow::showZoom()
{
    // The shown photo's scale, rounded to whole per cent; nothing without a photo.
    zoomReadout->setText(
        canvas->image()
            ? QStringLiteral("%1%").arg(qRound(static_cast<double>(canvas->zoomFactor()) * 100.0))
            : QString());
}

void MainWindow::zoomIn()
{
    // A factor of 1.0 becomes 1.12. The view is then centred, since the scroll position does not
    // follow the change.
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
    // Back to one image pixel per screen pixel, centred.
    canvas->setZoomFactor(1.0f);
    centerView();
}

void MainWindow::showMask()
{
    // The canvas follows the action's checked state, which the H key toggles too.
    canvas->setMaskShown(showMaskAct->isChecked());
}

void MainWindow::setMaskOpacity(int percent)
{
    // Values outside 10–100 are clamped, so 5 gives 10. Only values equal to a menu choice check
    // that choice.
    percent = std::clamp(percent, 10, 100);
    canvas->setMaskOpacity(static_cast<float>(percent) / 100.0f);
    for (QAction* choice : maskOpacityGroup->actions())
        choice->setChecked(choice->data().toInt() == percent);
}

void MainWindow::zoomToFit()
{
    // Without a photo there is nothing to fit, and fittedZoom keeps its last value.
    if (!canvas->image())
        return;
    // The viewport's size with no scroll bars, which is the room a fitted photo has.
    const QSize viewport = scrollArea->maximumViewportSize();
    const float byWidth = static_cast<float>(viewport.width())
                        / static_cast<float>(canvas->image()->width());
    const float byHeight = static_cast<float>(viewport.height())
                         / static_cast<float>(canvas->image()->height());
    // The smaller ratio makes the whole photo fit. A 1000×600 viewport and a 4000×3000 photo give
    // 0.25 and 0.2, so 0.2.
    canvas->setZoomFactor(std::min(byWidth, byHeight));
    // Read back from the canvas rather than taken from the computed value, so eventFilter compares
    // the canvas's own factor with itself.
    fittedZoom = canvas->zoomFactor();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    // A view still fitted follows its size, so the first photo fills the
    // window once the window has its final size.
    if (watched == scrollArea && event->type() == QEvent::Resize && canvas->image()
        && canvas->zoomFactor() == fittedZoom)
        zoomToFit();
    // The event goes on as usual; the filter only refits and never consumes it.
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::centerView()
{
    const QWidget* viewport = scrollArea->viewport();
    // Puts the canvas's middle in the viewport's middle: a 2001-wide canvas and an 800-wide
    // viewport give 1000 − 400 = 600. The scroll bar clamps any value outside its range.
    scrollArea->horizontalScrollBar()->setValue((canvas->width() - 1) / 2 - viewport->width() / 2);
    scrollArea->verticalScrollBar()->setValue((canvas->height() - 1) / 2 - viewport->height() / 2);
}

void MainWindow::ensureVisible(QPoint pos, QPoint globalPos)
{
    // Scrolls so that canvas point pos sits where the cursor is. With pos (500, 300) and the
    // cursor at viewport (100, 50), the bars go to (400, 250).
    const QPoint v = scrollArea->viewport()->mapFromGlobal(globalPos);
    scrollArea->horizontalScrollBar()->setValue(pos.x() - v.x());
    scrollArea->verticalScrollBar()->setValue(pos.y() - v.y());
}

// ---- tools -----------------------------------------------------------------

void MainWindow::setMarker()
{
    // Checks the action itself, so the group shows the marker when this is reached other than by
    // its own button.
    markerAct->setChecked(true);
    canvas->setTool(markerTool);
    canvas->setSelectionMode(ScribbleArea::Select);
}

void MainWindow::setEraser()
{
    // The eraser is the marker tool in Deselect mode, so it shares the marker's size bar.
    eraserAct->setChecked(true);
    canvas->setTool(markerTool);
    canvas->setSelectionMode(ScribbleArea::Deselect);
    markerToolBar->show();
}

void MainWindow::setLasso()
{
    // The lasso leaves its own action's checked state to the tool group.
    canvas->setTool(lassoTool);
    canvas->setSelectionMode(ScribbleArea::Select);
}

void MainWindow::setPolygon()
{
    canvas->setTool(polygonalLassoTool);
    canvas->setSelectionMode(ScribbleArea::Select);
}

void MainWindow::setMagicWand(bool)
{
    // The wand selects by colour within the tolerance set on its bar.
    canvas->setTool(magicWandTool);
    canvas->setSelectionMode(ScribbleArea::Select);
}

void MainWindow::setSampleTool()
{
    // The sampling tool's mode comes from its combo box, so no selection mode is set.
    sampleAct->setChecked(true);
    canvas->setTool(sampleTool);
}

void MainWindow::toolChanged(AbstractTool* tool)
{
    // Only the marker, wand and sampling tools have bars; the two lassos show none.
    markerToolBar->hide();
    magicWandToolBar->hide();
    sampleToolBar->hide();
    if (tool == markerTool)
        markerToolBar->show();
    else if (tool == magicWandTool)
        magicWandToolBar->show();
    else if (tool == sampleTool)
        sampleToolBar->show();
}

void MainWindow::increaseMarkerSize()
{
    // Grows the brush of the tool in hand by 10 within the slider's range, so 495 becomes 500.
    // Other tools are left unchanged.
    if (canvas->currentTool() == markerTool)
        markerSizeBox->slider->setValue(markerSizeBox->slider->value() + 10);
    else if (canvas->currentTool() == sampleTool)
        sampleSizeBox->slider->setValue(sampleSizeBox->slider->value() + 10);
}

void MainWindow::decreaseMarkerSize()
{
    // Shrinks by 10 down to the slider's minimum, so 5 becomes 1.
    if (canvas->currentTool() == markerTool)
        markerSizeBox->slider->setValue(markerSizeBox->slider->value() - 10);
    else if (canvas->currentTool() == sampleTool)
        sampleSizeBox->slider->setValue(sampleSizeBox->slider->value() - 10);
}

// ---- messages, about, help ---------------------------------------------------

void MainWindow::showMessage(const QString& text)
{
    MessageDlg::inform(this, text);
}

void MainWindow::about()
{
    // Shown modal, but show() returns at once, unlike exec().
    aboutDlg->setModal(true);
    aboutDlg->show();
}

void MainWindow::help()
{
    // When the web guide opens, nothing more is done.
    if (urlOpener(QUrl(QString::fromLatin1(ProductLinks::Web), QUrl::TolerantMode)))
        return;
    // No browser could be started: the guide shipped with the program.
    if (!helpWindow) {
        // Made once on first need and kept as a child of the window.
        helpWindow = new HelpWindow(this);
        helpWindow->setWindowTitle(tr("Tessaly Help"));
    }
    helpWindow->show();
    helpWindow->raise();
    helpWindow->activateWindow();
}

// ---- window events ---------------------------------------------------------

void MainWindow::closeEvent(QCloseEvent* event)
{
    // A run in hand stops before the program ends.
    runController->stop();
    // Settings are written on every close, after the run has been stopped.
    writeSettings();
    event->accept();
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Every drag is accepted; dropEvent and addPaths decide what is kept.
    event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty())
        return;
    QStringList paths;
    // A URL that is not a local file gives an empty path, which addPaths skips.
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
        // A file is added as dropped; a folder is added without its subfolders. Anything else is
        // passed over.
        if (info.isFile())
            fileList->addEntry(path);
        else if (info.isDir())
            addFolder(path, false);
    }
    updateListActions();
    // Makes the first entry current, which loads it through currentItemChanged.
    fileList->setCurrentRow(0);
}

void MainWindow::addFolder(const QString& folder, bool withSubfolders)
{
    if (folder.isEmpty())
        return; // the folder dialog was cancelled
    if (withSubfolders)
        fileList->addFolderTree(folder);
    else
        fileList->addFolder(folder);
    updateListActions();
    // Remembers the added folder's parent: "/p/a/" is cleaned to "/p/a", giving "/p".
    setRememberedFolder(canonicalParent(QDir::cleanPath(folder)));
}

void MainWindow::updateListActions()
{
    // Loading a mask and clearing the list need at least one entry.
    const bool filled = fileList->count() > 0;
    loadMaskAct->setEnabled(filled);
    clearListAct->setEnabled(filled);
}

void MainWindow::addImages()
{
    // The dialog opens in the remembered folder; a cancel returns an empty list.
    const QStringList files = QFileDialog::getOpenFileNames(
        this, tr("Select one or more images to add"), windowFilePath(), ImageFilter);
    fileList->addFiles(files, QString());
    updateListActions();
    fileList->setCurrentRow(0);
    // The first chosen file's folder becomes the remembered one.
    if (!files.isEmpty())
        setRememberedFolder(canonicalParent(files.first()));
}

void MainWindow::addFolderOnly()
{
    // A cancelled dialog gives an empty string, which addFolder returns on.
    addFolder(QFileDialog::getExistingDirectory(
                  this, tr("Add Directory"), windowFilePath(),
                  QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks),
              false);
    fileList->setCurrentRow(0);
}

void MainWindow::addFolderWithSubfolders()
{
    addFolder(QFileDialog::getExistingDirectory(
                  this, tr("Add Directory and All Subdirectories"), windowFilePath(),
                  QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks),
              true);
    // As with addFolderOnly, the first entry becomes current.
    fileList->setCurrentRow(0);
}

void MainWindow::remove()
{
    fileList->removeSelected();
    // The canvas repaints once the list is empty.
    if (fileList->count() == 0)
        canvas->update();
    updateListActions();
}

void MainWindow::clearList()
{
    fileList->clearEntries();
    // The canvas drops its photo; the actions that need one are greyed out next.
    canvas->setImage(nullptr);
    for (QAction* action :
         {zoomInAct, zoomOutAct, normalSizeAct, zoomToFitAct, loadMaskAct, clearListAct})
        action->setEnabled(false);
    showZoom();
}

void MainWindow::currentItemChanged(QListWidgetItem* current, QListWidgetItem*)
{
    // Remove needs an entry. Inpaint, Clear Mask and Save Mask stay off until the canvas's
    // maskChanged turns them back on.
    removeAct->setEnabled(current != nullptr);
    inpaintAct->setEnabled(false);
    clearMaskAct->setEnabled(false);
    saveMaskAct->setEnabled(false);

    shownPhoto.drop();
    // The view actions are updated for the state after the drop, and again once the new photo is
    // in.
    updateViewActions();
    // No entry: the review gets no file and the shown photo is forgotten.
    if (!current) {
        review->fileToShow(QString(), false);
        shownPhoto.forget();
        return;
    }

    const QString path = ImageList::pathOf(current);
    // An entry the last run wrote shows its photo as it was before the run,
    // with the written result over it.
    const QString file = review->fileToShow(path, isWrittenEntry(current));
    tessaly::ReadStatus status;
    // Another photo than the one painted on shows the mask as a run lays it.
    tessaly::MaskPlacement placement;
    tessaly::MaskPlacement::parse(settingsDlg->placementBox->placementName(), &placement);
    // The placement and radius are set before show(), which lays the mask on a photo of another
    // frame.
    shownPhoto.setPlacement(placement, settingsDlg->placementBox->locateRadius());
    const ShownPhoto::Outcome outcome = shownPhoto.show(file, &status);
    // An unreadable file is marked in the list with the reason and reported, and the view stays
    // empty.
    if (outcome == ShownPhoto::Unreadable) {
        fileList->markUnreadable(path, status.error);
        showMessage(MessageDlg::cannotReadText(file, status.error));
        return;
    }
    // Entries of another size than the mask now held are marked, unless the
    // placement lays the mask on photos of other sizes too (whether it fits
    // each one is found when it is shown or run).
    fileList->setMaskSize(canvas->image() && placement.kind == tessaly::MaskPlacement::Same
                              ? canvas->image()->size()
                              : QSize());
    updateViewActions();
    // The photo is shown in spite of its size, with this warning.
    if (outcome == ShownPhoto::OtherSize)
        showMessage(tr("Tessaly can process images with the same size and orientation.\n"
                       "If you have images with different sizes or orientation please "
                       "process them separately."));
    // Every new photo starts fitted, which also resets fittedZoom for eventFilter.
    zoomToFit();
    QString placedNote;
    if (outcome == ShownPhoto::Placed) {
        // "corner:bottom-right" reads "corner (bottom-right)".
        QString name = placement.name();
        if (name.contains(QLatin1Char(':')))
            name = name.replace(QLatin1Char(':'), QStringLiteral(" (")) + QLatin1Char(')');
        placedNote = tr("The mask is laid on this photo by its placement: %1").arg(name);
        const tessaly::LocateResult& located = shownPhoto.located();
        // A found object gives, e.g., "moved by (12, -4), match 0.87". When a search found
        // nothing, the radius and best score are given instead.
        if (located.found)
            placedNote = tr("%1; the object was found moved by (%2, %3), match %4")
                             .arg(placedNote)
                             .arg(located.offset.x())
                             .arg(located.offset.y())
                             .arg(located.score, 0, 'f', 2);
        else if (located.searched)
            placedNote = tr("%1; the object was not found within %2 px (best match %3)")
                             .arg(placedNote)
                             .arg(settingsDlg->placementBox->locateRadius())
                             .arg(located.score, 0, 'f', 2);
    }
    // A damaged file's warning wins over the review note, which wins over the placement note;
    // "File loaded" stays 2000 ms only when there is none of these.
    QString reviewNote;
    if (review->isReviewing()) {
        reviewNote = review->showResult();
        // Falls back to a note of its own when the review has nothing to say.
        if (reviewNote.isEmpty())
            reviewNote = tr("%1 as the run wrote it: Show Original and Split View compare it with "
                            "the photo before the run")
                             .arg(QFileInfo(path).fileName());
        // The written result shows, not a preview of the photo before.
        preview->drop();
    }
    // A damaged file shows what could be decoded; a run passes it over.
    if (status.damaged)
        statusBar()->showMessage(
            tr("%1 is damaged and will be passed over: %2").arg(path, status.error));
    else if (!reviewNote.isEmpty())
        statusBar()->showMessage(reviewNote);
    else if (!placedNote.isEmpty())
        statusBar()->showMessage(placedNote);
    else
        statusBar()->showMessage(tr("File loaded"), 2000);
}

bool MainWindow::confirmRefill(const QStringList& results)
{
    // Such a photo shows, and previews, as it was before the run; written
    // over again, its result would be filled a second time instead.
    if (results.isEmpty())
        return true;
    MessageDlg question(this);
    // Each photo holding a result is listed on its own line.
    question.textLabel->setText(
        tr("These photos hold the result of an earlier run, their originals are in the Trash:\n"
           "%1\nThis run would fill the results again; Revert them first to fill the originals. "
           "Inpaint anyway?")
            .arg(results.join(QLatin1Char('\n'))));
    question.addButton(tr("Inpaint"), QDialogButtonBox::YesRole);
    question.addButton(tr("Cancel"), QDialogButtonBox::NoRole);
    // Escape and the title bar's close give 0: no run.
    return question.exec() == QDialogButtonBox::YesRole;
}

bool MainWindow::isWrittenEntry(const QListWidgetItem* item)
{
    // An entry never run has no outcome, so it is not a written entry.
    const QVariant outcome = item->data(ImageList::OutcomeRole);
    return outcome.isValid() && outcome.toInt() == static_cast<int>(tessaly::ImageOutcome::Written);
}

void MainWindow::revertSelected()
{
    // Nothing is taken back while a run is in hand; updateSelectionActions greys out the action
    // too.
    if (runActive)
        return;
    const QStringList paths = selectedPaths();
    QStringList reverted;
    QStringList warnings;
    // Returns refusal messages; reverted and warnings are filled through the pointers.
    const QStringList refused = review->revert(paths, &reverted, &warnings);
    // Reverted entries lose their outcome mark, since they hold their originals again.
    for (const QString& path : reverted)
        fileList->clearOutcome(path);
    // The photo shown is read again: its result is gone.
    QListWidgetItem* current = fileList->currentItem();
    if (current && reverted.contains(ImageList::pathOf(current)))
        currentItemChanged(current, nullptr);
    // E.g. "Taken back: 2 of 3", and a message box follows only when something was refused or
    // warned about.
    const QString summary = tr("Taken back: %1 of %2").arg(reverted.size()).arg(paths.size());
    statusBar()->showMessage(summary);
    if (!refused.isEmpty() || !warnings.isEmpty())
        showMessage(summary + QLatin1Char('\n') + (refused + warnings).join(QLatin1Char('\n')));
}

// ---- mask files --------------------------------------------------------------

void MainWindow::saveMask()
{
    // The sampling area is saved only when the layer exists and its rectangle is valid; otherwise
    // an empty image goes with the mask.
    const bool sampled = canvas->samplingLayer() && canvas->samplingRect().isValid();
    const QString failure =
        MaskFileDialogs::save(this, canvas->maskLayer() ? *canvas->maskLayer() : QImage(),
                              windowFilePath() + QStringLiteral("-mask"),
                              sampled ? *canvas->samplingLayer() : QImage());
    if (!failure.isEmpty())
        showMessage(failure);
}

void MainWindow::loadMask()
{
    if (!canvas->image()) {
        showMessage(tr("You must first add image."));
        return;
    }
    QString failure;
    QImage sampling;
    // The dialog opens in the remembered folder's parent and is given the photo's size.
    const QImage mask = MaskFileDialogs::open(this, canonicalParent(windowFilePath()),
                                              canvas->image()->size(), &failure, &sampling);
    if (!mask.isNull()) {
        // The mask and the sampling area saved with it (none: the band
        // alone) come back as one step.
        const bool samplingChanges = !sampling.isNull() || canvas->samplingRect().isValid();
        if (samplingChanges)
            canvas->undoStack()->beginMacro(QString());
        canvas->setMask(mask);
        if (samplingChanges) {
            canvas->setSamplingLayer(sampling);
            canvas->undoStack()->endMacro();
        }
    }
    // A failure message shows even when a mask came back.
    if (!failure.isEmpty())
        showMessage(failure);
}

// ---- run control -------------------------------------------------------------

void MainWindow::inpaint()
{
    // Every entry of the list, in list order.
    runOn(fileList->paths());
}

void MainWindow::inpaintSelected()
{
    runOn(selectedPaths());
}

QStringList MainWindow::selectedPaths() const
{
    QStringList paths;
    // Paths follow list order, not the order of selecting.
    for (int row = 0; row < fileList->count(); ++row)
        if (fileList->item(row)->isSelected())
            paths << ImageList::pathOf(fileList->item(row));
    return paths;
}

void MainWindow::updateSelectionActions()
{
    if (!fileList)
        return; // the actions are made before the list
    const bool selected = !fileList->selectedItems().isEmpty();
    // Inpaint Selected needs both a selection and an enabled Inpaint; Revert needs a selection and
    // no run.
    inpaintSelectedAct->setEnabled(selected && inpaintAct->isEnabled());
    revertAct->setEnabled(selected && !runActive);
}

void MainWindow::runOn(const QStringList& paths)
{
    if (isRunning() || paths.isEmpty() || !canvas->maskLayer()
        || !runController->confirmLargeMask(*canvas->maskLayer()))
        return; // without a photo shown there is nothing to run on
    // Cancel rereads the stored settings, which drops the dialog's edits; the run does not start.
    if (settingsDlg->exec() != QDialog::Accepted) {
        readSettings();
        return;
    }
    // Accepted settings are stored before the run starts.
    writeSettings();
    // The fill's settings may have changed: a preview may no longer match.
    preview->invalidate();

    tessaly::RunInputs inputs;
    inputs.paths = paths;
    // Into Folder stops here if the output folder holds any of the photos to run on.
    if (settingsDlg->destBehaviour() == tessaly::IntoFolder
        && runController->outputFolderHoldsSources(inputs.paths, settingsDlg->destPath()))
        return;
    // Overwriting asks first when some photos already hold a result.
    if (settingsDlg->destBehaviour() == tessaly::OverwriteOriginal
        && !confirmRefill(review->replacedByResults(inputs.paths)))
        return;
    inputs.destinationMode = settingsDlg->destBehaviour();
    inputs.destinationFolder = settingsDlg->destPath();
    inputs.jpegQuality = settingsDlg->jpegQuality();
    inputs.blendEdges = settingsDlg->blendEdges();
    inputs.keepJpegBlocks = settingsDlg->keepJpegBlocks();
    // The mask as painted on the photo shown: its orientation, for turning it
    // with the camera, and its pixels, for finding the object on the others.
    tessaly::MaskPlacement::parse(settingsDlg->placementBox->placementName(), &inputs.placement);
    inputs.locateRadius = settingsDlg->placementBox->locateRadius();
    inputs.fillWhenNotFound = settingsDlg->placementBox->fillWhenNotFound();
    // The orientation of the photo the mask was painted on.
    if (fileList->currentItem())
        inputs.maskOrientation =
            tessaly::exifOrientationOf(ImageList::pathOf(fileList->currentItem()));
    // The shown photo serves as the reference only when a search radius is set.
    if (inputs.locateRadius > 0 && canvas->image())
        inputs.locateReference = *canvas->image();
    inputs.keepReplacedOriginals = settingsDlg->keepReplacedOriginals();
    inputs.maskRect = canvas->maskRect();
    inputs.maskLayer = *canvas->maskLayer();
    // The band around the mask, steered by the painted sampling area.
    inputs.donorLayer = canvas->donorForRun(&inputs.donorRect);
    // The sampling area is cut to its rectangle; without one the run gets none.
    if (canvas->samplingLayer() && canvas->samplingRect().isValid()) {
        inputs.samplingRect = canvas->samplingRect();
        inputs.samplingArea = canvas->samplingLayer()->copy(inputs.samplingRect);
    }
    // A mask laid on the shown photo by the placement stands for the one
    // painted: the run lays that one, from its own frame, on every photo.
    shownPhoto.paintedMask(&inputs);
    // The number of levels is chosen from the mask's rectangle.
    inputs.levelCount = tessaly::levelCountFor(tessaly::toPixelRect(inputs.maskRect));
    inputs.debugEnabled = debugEnabled;
    // Each photo's outcome goes to the log that review and Revert read.
    inputs.runLogPath = review->logPath();

    // Inpaint is off for the run. runActive also turns off Inpaint Selected and Revert through
    // updateSelectionActions.
    inpaintAct->setEnabled(false);
    runActive = true;
    // Running on every entry clears all marks at once; otherwise only the entries run on lose
    // theirs.
    updateSelectionActions();
    // Entries left out of the run keep what their last run made of them.
    if (inputs.paths.size() == fileList->count())
        fileList->clearOutcomes();
    else
        for (const QString& path : inputs.paths)
            fileList->clearOutcome(path);
    // The inputs are moved into the controller with the number of parallel jobs; the window keeps
    // none of them.
    runController->start(std::move(inputs), settingsDlg->parallelJobs());
}

void MainWindow::reportRun(const RunReport& report)
{
    // Cleared first, so updateSelectionActions below can turn Revert back on.
    runActive = false;
    review->reload(); // the run has logged its photos
    // Each entry gets the outcome the run gave it.
    report.markEntries(fileList);

    // A photo written over shows as it is now, with the mask carried over.
    QStringList written;
    // Absolute paths, so an entry listed by another form of the same path still matches.
    for (const QString& path : report.writtenPaths())
        written << QFileInfo(path).absoluteFilePath();
    // One the run wrote elsewhere shows for review.
    QListWidgetItem* current = fileList->currentItem();
    if (current
        && (isWrittenEntry(current)
            || written.contains(QFileInfo(ImageList::pathOf(current)).absoluteFilePath())))
        currentItemChanged(current, nullptr);

    // Inpaint comes back only while a mask rectangle is valid.
    inpaintAct->setEnabled(canvas->maskRect().isValid());
    updateSelectionActions();
    statusBar()->showMessage(report.summary());
    // A window closed during the run (it waited for the worker) reports nothing.
    // Photos written by re-encoding when asked to keep their JPEG blocks
    // are told too, with why.
    if ((!report.allWritten() || report.jpegFallbacks() > 0) && isVisible()) {
        RunReportDlg dialog(report, this);
        dialog.exec();
    }
}

