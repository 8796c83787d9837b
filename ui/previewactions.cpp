/*
 * Wires four window actions to the preview controller and the canvas, and makes an indeterminate
 * progress bar that shows while a preview is computed. Preview is enabled while the canvas has a
 * mask. Live preview is kept in step with the controller in both directions. Show original and
 * Split view drive the canvas. Until addIndicatorTo() puts the indicator on a tool bar, setBusy()
 * shows and hides the widget itself; afterwards it works through the bar's action.
 */
#include "ui/previewactions.h"

#include "canvas/scribblearea.h"
#include "ui/previewcontroller.h"

#include <QAction>
#include <QCoreApplication>
#include <QProgressBar>
#include <QToolBar>

PreviewActions::PreviewActions(PreviewController* preview, ScribbleArea* canvas,
                               const Actions& actions, QWidget* parent)
    : QObject(parent)
{
    QAction* previewAct = actions.preview;
    previewAct->setObjectName(QStringLiteral("previewAct"));
    previewAct->setShortcut(QKeySequence(Qt::Key_P));
    previewAct->setShortcutContext(Qt::WindowShortcut);
    // Starts from the current mask; from then on maskChanged's flag sets the state.
    previewAct->setEnabled(canvas->maskRect().isValid());
    connect(previewAct, &QAction::triggered, preview, &PreviewController::request);
    connect(canvas, &ScribbleArea::maskChanged, previewAct, &QAction::setEnabled);
    // Another photo shows without a mask until the held one is set on it.
    connect(canvas, &ScribbleArea::imageReplaced, previewAct,
            [previewAct] { previewAct->setEnabled(false); });

    QAction* liveAct = actions.livePreview;
    liveAct->setObjectName(QStringLiteral("livePreviewAct"));
    liveAct->setCheckable(true);
    liveAct->setChecked(preview->isLive());
    connect(liveAct, &QAction::toggled, preview, &PreviewController::setLive);
    // Both directions are safe together: setChecked() with the state already held emits no
    // toggled(), so the two signals do not loop.
    connect(preview, &PreviewController::liveChanged, liveAct, &QAction::setChecked);

    QAction* originalAct = actions.showOriginal;
    originalAct->setObjectName(QStringLiteral("showOriginalAct"));
    originalAct->setCheckable(true);
    originalAct->setChecked(canvas->showsOriginal());
    connect(originalAct, &QAction::toggled, canvas, &ScribbleArea::setShowOriginal);

    QAction* splitAct = actions.splitView;
    splitAct->setObjectName(QStringLiteral("splitViewAct"));
    splitAct->setCheckable(true);
    splitAct->setChecked(canvas->isSplitView());
    connect(splitAct, &QAction::toggled, canvas, &ScribbleArea::setSplitView);

    busyIndicator = new QProgressBar(parent);
    busyIndicator->setObjectName(QStringLiteral("previewBusy"));
    busyIndicator->setRange(0, 0); // no end known: it shows that work goes on
    busyIndicator->setTextVisible(false);
    busyIndicator->setFixedSize(64, 10);
    // The window's text, in its context.
    busyIndicator->setToolTip(QCoreApplication::translate("MainWindow", "Computing the preview"));
    // Starts in step with a controller that may already be busy.
    busyIndicator->setVisible(preview->isBusy());
    connect(preview, &PreviewController::busyChanged, this, &PreviewActions::setBusy);
}

void PreviewActions::addIndicatorTo(QToolBar* bar)
{
    // The state is read before the bar takes the widget. From then on the returned action's
    // visibility decides whether it shows, so the state is carried over onto that action.
    const bool busy = busyIndicator->isVisible();
    busyAct_ = bar->addWidget(busyIndicator);
    busyAct_->setVisible(busy);
}

void PreviewActions::setBusy(bool busy)
{
    // On a tool bar the indicator shows and hides through its place there.
    if (busyAct_)
        busyAct_->setVisible(busy);
    else
        busyIndicator->setVisible(busy);
}
