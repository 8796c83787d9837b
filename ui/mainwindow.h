#pragma once

#include "ui/shownphoto.h"

#include <QDesktopServices>
#include <QMainWindow>
#include <QUrl>

#include <functional>
#include <utility>
#include <vector>

namespace ActionTable {
template <class Owner>
struct Row;
}

class AboutDlg;
class AbstractTool;
class DraggableScrollArea;
class HelpWindow;
class ImageList;
class LassoTool;
class MagicWandTool;
class MarkerTool;
class PolygonalLassoTool;
class PreviewActions;
class QComboBox;
class PreviewController;
class QAction;
class QActionGroup;
class QDockWidget;
class QLabel;
class QListWidgetItem;
class QMenu;
class QToolBar;
class ReviewController;
class RunController;
class RunReport;
class SampleTool;
class ScribbleArea;
class SettingsDlg;
class SliderSpinBox;

/**
 * The program's window: the edit canvas in its scroll area, the image list in
 * the "Files" dock, the menus, tool bars and tools. It gathers a run's inputs
 * and hands them to its RunController. GUI thread only.
 */
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    /// Adds files and folders (a folder without its subfolders) as a drop
    /// onto the window would, and shows the first entry.
    void addPaths(const QStringList& paths);

    /// Shows @p text in a message box with one "OK" button and waits for it.
    void showMessage(const QString& text);

    /// A run's worker exists (it may still be winding down after Cancel).
    bool isRunning() const;

    /// How Help opens the web page: true when a browser took it. The
    /// desktop's by default; tests give their own.
    void setUrlOpener(std::function<bool(const QUrl&)> opener) { urlOpener = std::move(opener); }

signals:
    /// Progress of the image in hand, levels done * 100 + the level's 0..98;
    /// emitted on the worker thread.
    void progress(int val);

private slots:
    void addImages();
    void addFolderOnly();
    void addFolderWithSubfolders();
    void remove();
    void zoomIn();
    void zoomOut();
    void normalSize();
    void zoomToFit();
    void showMask();
    /// The mask's overlay drawn at @p percent, clamped to 10..100.
    void setMaskOpacity(int percent);
    void inpaint();
    /// A run on the selected entries only, in list order.
    void inpaintSelected();
    /// Takes back the results of the selected entries (reviewcontroller.h).
    void revertSelected();
    void about();
    void help();
    void zoomFactorChanged(float zoomFactor);
    void saveMask();
    void loadMask();
    void clearList();
    void increaseMarkerSize();
    void decreaseMarkerSize();
    void setMarker();
    void setMagicWand(bool);
    void setLasso();
    void setPolygon();
    void setEraser();
    void setSampleTool();
    void currentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);
    void ensureVisible(QPoint pos, QPoint globalPos);
    void toolChanged(AbstractTool* tool);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    /// The menus and tool bars an action is shown in.
    enum Place {
        FileMenu = 1 << 0,
        AddMenu = 1 << 1,
        EditMenu = 1 << 2,
        ViewMenu = 1 << 3,
        HelpMenu = 1 << 4,
        FileBar = 1 << 5,
        EditBar = 1 << 6,
        ViewBar = 1 << 7,
        HelpBar = 1 << 8,
        InpaintBar = 1 << 9,
        ToolsBar = 1 << 10,
        RunMenu = 1 << 11
    };
    /// The window's actions, one row each (mainwindow.cpp).
    static const std::vector<ActionTable::Row<MainWindow>>& actionTable();

    void createActions();
    void createMenus();
    void createToolBars();
    void createDock();
    void readSettings();
    void writeSettings();
    void updateViewActions();
    /// Shows the zoom factor in the status bar.
    void showZoom();
    void centerView();
    /// Adds @p folder's images, of its subfolders too when @p withSubfolders;
    /// nothing when @p folder is empty (a cancelled dialog).
    void addFolder(const QString& folder, bool withSubfolders);
    void updateListActions();
    void setRememberedFolder(const QString& folder);
    bool confirmLargeMask();
    bool outputFolderHoldsSources(const QStringList& paths, const QString& folder);
    /// Asks for the output settings and runs on @p paths.
    void runOn(const QStringList& paths);
    void reportRun(const RunReport& report);
    /// The paths of the selected entries, in list order.
    QStringList selectedPaths() const;
    /// Inpaint selected and Revert follow the selection and the run.
    void updateSelectionActions();
    /// Asks before a run in overwrite mode over @p results, photos that
    /// hold a result which replaced its original; true when it may go on.
    bool confirmRefill(const QStringList& results);
    /// @p item is marked written by the last run that took it.
    static bool isWrittenEntry(const QListWidgetItem* item);

    ScribbleArea* canvas;
    DraggableScrollArea* scrollArea;
    ImageList* fileList = nullptr;
    QDockWidget* filesDock = nullptr;
    MarkerTool* markerTool;
    MagicWandTool* magicWandTool;
    LassoTool* lassoTool;
    PolygonalLassoTool* polygonalLassoTool;
    SampleTool* sampleTool;
    SliderSpinBox* sampleSizeBox = nullptr;
    QComboBox* sampleModeBox = nullptr; ///< the sampling tool's modes, in SampleMode order
    SliderSpinBox* markerSizeBox = nullptr;
    SliderSpinBox* toleranceBox = nullptr;
    RunController* runController = nullptr;
    PreviewController* preview = nullptr;
    PreviewActions* previewActions = nullptr;
    ReviewController* review = nullptr;
    AboutDlg* aboutDlg = nullptr;
    HelpWindow* helpWindow = nullptr; ///< made when first needed
    std::function<bool(const QUrl&)> urlOpener = &QDesktopServices::openUrl;
    SettingsDlg* settingsDlg = nullptr;

    QAction* addAct = nullptr;
    QAction* addImagesAct = nullptr;
    QAction* addFolderOnlyAct = nullptr;
    QAction* addFolderWithSubfoldersAct = nullptr;
    QAction* removeAct = nullptr;
    QAction* clearListAct = nullptr;
    QAction* exitAct = nullptr;
    QAction* undoAct = nullptr;
    QAction* redoAct = nullptr;
    QAction* saveMaskAct = nullptr;
    QAction* loadMaskAct = nullptr;
    QAction* zoomInAct = nullptr;
    QAction* zoomOutAct = nullptr;
    QAction* normalSizeAct = nullptr;
    QAction* zoomToFitAct = nullptr;
    QAction* showMaskAct = nullptr;
    QAction* aboutAct = nullptr;
    QAction* helpAct = nullptr;
    QAction* inpaintAct = nullptr;
    QAction* inpaintSelectedAct = nullptr;
    QAction* revertAct = nullptr;
    QAction* clearMaskAct = nullptr;
    QAction* previewAct = nullptr;
    QAction* livePreviewAct = nullptr;
    QAction* showOriginalAct = nullptr;
    QAction* splitViewAct = nullptr;
    QAction* markerAct = nullptr;
    QAction* lassoAct = nullptr;
    QAction* polygonAct = nullptr;
    QAction* magicWandAct = nullptr;
    QAction* eraserAct = nullptr;
    QAction* sampleAct = nullptr;
    QActionGroup* toolGroup = nullptr;
    QActionGroup* maskOpacityGroup = nullptr; ///< View > Mask Opacity, in per cent
    QMenu* addMenu = nullptr;

    QLabel* zoomReadout = nullptr; ///< the zoom factor, in the status bar
    QToolBar* fileToolBar = nullptr;
    QToolBar* markerToolBar = nullptr;
    QToolBar* magicWandToolBar = nullptr;
    QToolBar* sampleToolBar = nullptr;
    QToolBar* toolsToolBar = nullptr;

    // Settings held between readSettings() and writeSettings().
    bool autoAdjustMarkerSize = true;
    QString localeName;
    bool debugEnabled = false;
    /// From a run's start until its report: the files may still change.
    bool runActive = false;

    // The zoom factor Zoom to Fit chose last: while the view keeps it, the
    // image is fitted again whenever the view changes size (the window is
    // maximised only after the first photo may have been shown).
    float fittedZoom = 0.0f;
    ShownPhoto shownPhoto; ///< the photo of the list on the canvas, and the held mask
};
