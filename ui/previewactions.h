#pragma once

#include <QObject>

class PreviewController;
class QAction;
class QMenu;
class QProgressBar;
class QToolBar;
class QWidget;
class ScribbleArea;

/**
 * The window's preview actions, bound to a preview controller and the canvas
 * that shows the preview: Preview (P), Live preview, Show Original (or hold
 * the backslash key) and Split View, and a small busy indicator shown while a
 * preview is computed. Their texts are the main window's.
 *
 * The actions and the indicator are children of @p parent (the window);
 * the controller and the canvas are not owned.
 */
class PreviewActions : public QObject {
    Q_OBJECT

public:
    PreviewActions(PreviewController* preview, ScribbleArea* canvas, QWidget* parent);

    /// Puts the actions and the busy indicator on @p bar, after what it holds.
    void addTo(QToolBar* bar);
    /// Puts the actions into @p menu.
    void addTo(QMenu* menu);

    QAction* previewAct = nullptr;      ///< enabled while the canvas has a mask
    QAction* livePreviewAct = nullptr;  ///< checkable, follows the controller
    QAction* showOriginalAct = nullptr; ///< checkable
    QAction* splitViewAct = nullptr;    ///< checkable
    QProgressBar* busyIndicator = nullptr;

private:
    QAction* busyAct_ = nullptr; ///< the indicator's place on the tool bar
};
