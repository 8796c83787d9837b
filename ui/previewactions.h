#pragma once

#include <QObject>

class PreviewController;
class QAction;
class QProgressBar;
class QToolBar;
class QWidget;
class ScribbleArea;

/**
 * Binds the window's preview actions to a preview controller and the canvas
 * that shows the preview: Preview (key P; enabled while there is a mask),
 * Live preview, Show Original (holding the backslash key does the same) and
 * Split View; and makes the small busy indicator shown while a preview is
 * computed. The window makes the actions, with their texts.
 *
 * The indicator is a child of @p parent (the window); the actions, the
 * controller and the canvas are not owned. GUI thread.
 */
class PreviewActions : public QObject {
    Q_OBJECT

public:
    struct Actions {
        QAction* preview = nullptr;
        QAction* livePreview = nullptr;  ///< made checkable here
        QAction* showOriginal = nullptr; ///< made checkable here
        QAction* splitView = nullptr;    ///< made checkable here
    };

    PreviewActions(PreviewController* preview, ScribbleArea* canvas, const Actions& actions,
                   QWidget* parent);

    /// Puts the busy indicator at the end of @p bar.
    void addIndicatorTo(QToolBar* bar);

    QProgressBar* busyIndicator = nullptr;

private:
    void setBusy(bool busy);

    QAction* busyAct_ = nullptr; ///< the indicator's place on its tool bar
};
