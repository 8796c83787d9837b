#pragma once

#include "app/batchrun.h"

#include <QMainWindow>
#include <QPointer>
#include <QSet>

#include <memory>

class AboutDlg;
class AbstractTool;
class DraggableScrollArea;
class InpaintThread;
class LassoTool;
class MagicWandTool;
class MarkerTool;
class PolygonalLassoTool;
class QAction;
class QActionGroup;
class QDockWidget;
class QListWidget;
class QListWidgetItem;
class QProgressDialog;
class QToolBar;
class RunProgress;
class RunReport;
class ScribbleArea;
class SettingsDlg;
class SliderSpinBox;

/**
 * The program's window: the edit canvas in its scroll area, the image list in
 * the "Files" dock, the menus, tool bars and tools, and the batch run's
 * control. Everything here runs on the GUI thread except inpaintProc(),
 * which InpaintThread runs on its worker thread.
 */
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    MainWindow();
    ~MainWindow() override;

    /// Adds files and folders (a folder without its subfolders) as a drop
    /// onto the window would, and shows the first entry.
    void addPaths(const QStringList& paths);

    /// The worker's procedure: the batch run over runInputs. Worker thread.
    void inpaintProc();

    /// Shows @p text in a message box with one "OK" button and waits for it.
    void showMessage(const QString& text);

    bool isRunning() const { return !worker.isNull(); }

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
    void inpaint();
    void about();
    void help();
    void zoomFactorChanged(float zoomFactor);
    void saveMask();
    void loadMask();
    void clearList();
    void increaseMarkerSize();
    void decreaseMarkerSize();
    void threadProgress2(int val);
    void inpaintFinished();
    void cancel();
    void setMarker();
    void setMagicWand(bool);
    void setLasso();
    void setPolygon();
    void setEraser();
    void currentItemChanged(QListWidgetItem* current, QListWidgetItem* previous);
    void ensureVisible(QPoint pos, QPoint globalPos);
    void toolChanged(AbstractTool* tool);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void createActions();
    void createMenus();
    void createToolBars();
    void createDock();
    void readSettings();
    void writeSettings();
    void updateViewActions();
    void centerView();
    void addFiles(const QStringList& names, const QString& folder);
    void addFolder(const QString& folder);
    void addFolderTree(const QString& folder);
    void addEntry(const QString& text);
    void updateListActions();
    void setRememberedFolder(const QString& folder);
    bool confirmLargeMask();
    bool outputFolderHoldsSources(const QStringList& paths, const QString& folder);
    void imageDone(int index);
    void reportRun(const RunReport& report);

    ScribbleArea* canvas;
    DraggableScrollArea* scrollArea;
    QListWidget* fileList = nullptr;
    QDockWidget* filesDock = nullptr;
    MarkerTool* markerTool;
    MagicWandTool* magicWandTool;
    LassoTool* lassoTool;
    PolygonalLassoTool* polygonalLassoTool;
    SliderSpinBox* markerSizeBox = nullptr;
    SliderSpinBox* toleranceBox = nullptr;
    QProgressDialog* progressDialog = nullptr;
    AboutDlg* aboutDlg = nullptr;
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
    QAction* aboutAct = nullptr;
    QAction* helpAct = nullptr;
    QAction* inpaintAct = nullptr;
    QAction* clearMaskAct = nullptr;
    QAction* markerAct = nullptr;
    QAction* lassoAct = nullptr;
    QAction* polygonAct = nullptr;
    QAction* magicWandAct = nullptr;
    QAction* eraserAct = nullptr;
    QActionGroup* toolGroup = nullptr;
    QMenu* addMenu = nullptr;

    QToolBar* fileToolBar = nullptr;
    QToolBar* editToolBar = nullptr;
    QToolBar* viewToolBar = nullptr;
    QToolBar* helpToolBar = nullptr;
    QToolBar* inpaintToolBar = nullptr;
    QToolBar* markerToolBar = nullptr;
    QToolBar* magicWandToolBar = nullptr;
    QToolBar* toolsToolBar = nullptr;

    // Settings held between readSettings() and writeSettings().
    bool autoAdjustMarkerSize = true;
    QString localeName;
    bool debugEnabled = false;

    // The texts of the list's entries, for the duplicate check of a large folder.
    QSet<QString> entryTexts;
    // The zoom factor Zoom to Fit chose last: while the view keeps it, the
    // image is fitted again whenever the view changes size (the window is
    // maximised only after the first photo may have been shown).
    float fittedZoom = 0.0f;
    // The mask while entries it cannot apply to are shown (unreadable files,
    // photos of another size); null while the canvas shows it. It comes back
    // on the next photo of its size.
    QImage heldMask;
    QRect heldMaskRect; ///< holds every set pixel of heldMask

    // The run in hand; the worker reads it alone until it has finished.
    tessaly::RunInputs runInputs;
    std::unique_ptr<tessaly::BatchRun> batchRun;
    QPointer<InpaintThread> worker;
    std::unique_ptr<RunProgress> runProgress;
};
