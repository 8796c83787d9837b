#include "ui/previewactions.h"

#include "canvas/scribblearea.h"
#include "ui/previewcontroller.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QProgressBar>
#include <QToolBar>

// The preview's texts are the main window's, which shows them: they are
// translated in its context.

PreviewActions::PreviewActions(PreviewController* preview, ScribbleArea* canvas, QWidget* parent)
    : QObject(parent)
{
    previewAct = new QAction(QCoreApplication::translate("MainWindow", "Preview"), parent);
    previewAct->setObjectName(QStringLiteral("previewAct"));
    previewAct->setStatusTip(QCoreApplication::translate("MainWindow", "Fill the shown photo under the mask, without writing anything"));
    previewAct->setShortcut(QKeySequence(Qt::Key_P));
    previewAct->setShortcutContext(Qt::WindowShortcut);
    previewAct->setEnabled(canvas->maskRect().isValid());
    connect(previewAct, &QAction::triggered, preview, &PreviewController::request);
    connect(canvas, &ScribbleArea::maskChanged, previewAct, &QAction::setEnabled);
    // The next photo shows without a mask until its mask is set.
    connect(canvas, &ScribbleArea::imageReplaced, previewAct, [this] { previewAct->setEnabled(false); });

    livePreviewAct = new QAction(QCoreApplication::translate("MainWindow", "Live preview"), parent);
    livePreviewAct->setObjectName(QStringLiteral("livePreviewAct"));
    livePreviewAct->setStatusTip(QCoreApplication::translate("MainWindow", "Fill the shown photo again after each change of the mask"));
    livePreviewAct->setCheckable(true);
    livePreviewAct->setChecked(preview->isLive());
    connect(livePreviewAct, &QAction::toggled, preview, &PreviewController::setLive);
    connect(preview, &PreviewController::liveChanged, livePreviewAct, &QAction::setChecked);

    showOriginalAct = new QAction(QCoreApplication::translate("MainWindow", "Show Original"), parent);
    showOriginalAct->setObjectName(QStringLiteral("showOriginalAct"));
    showOriginalAct->setStatusTip(QCoreApplication::translate("MainWindow", "Show the photo as it is, without the preview (or hold \\)"));
    showOriginalAct->setCheckable(true);
    connect(showOriginalAct, &QAction::toggled, canvas, &ScribbleArea::setShowOriginal);

    splitViewAct = new QAction(QCoreApplication::translate("MainWindow", "Split View"), parent);
    splitViewAct->setObjectName(QStringLiteral("splitViewAct"));
    splitViewAct->setStatusTip(
        QCoreApplication::translate("MainWindow", "Show the photo as it is left of a divider and the preview right of it"));
    splitViewAct->setCheckable(true);
    connect(splitViewAct, &QAction::toggled, canvas, &ScribbleArea::setSplitView);

    busyIndicator = new QProgressBar(parent);
    busyIndicator->setObjectName(QStringLiteral("previewBusy"));
    busyIndicator->setRange(0, 0); // no end known: it only shows that work goes on
    busyIndicator->setTextVisible(false);
    busyIndicator->setFixedSize(64, 10);
    busyIndicator->setToolTip(QCoreApplication::translate("MainWindow", "Computing the preview"));
    busyIndicator->setVisible(preview->isBusy());
    connect(preview, &PreviewController::busyChanged, this, [this](bool busy) {
        if (busyAct_)
            busyAct_->setVisible(busy);
        else
            busyIndicator->setVisible(busy);
    });
}

void PreviewActions::addTo(QToolBar* bar)
{
    bar->addAction(previewAct);
    bar->addAction(livePreviewAct);
    bar->addAction(showOriginalAct);
    bar->addAction(splitViewAct);
    const bool busy = busyIndicator->isVisible();
    busyAct_ = bar->addWidget(busyIndicator);
    busyAct_->setVisible(busy);
}

void PreviewActions::addTo(QMenu* menu)
{
    menu->addAction(previewAct);
    menu->addAction(livePreviewAct);
    menu->addAction(showOriginalAct);
    menu->addAction(splitViewAct);
}
