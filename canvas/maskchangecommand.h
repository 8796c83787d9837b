#pragma once

#include "canvas/scribblearea.h"

#include <QImage>
#include <QRect>
#include <QTemporaryFile>
#include <QUndoCommand>

#include <memory>


/**
 * An edit of the mask layer. From its construction until setChangedRect() it
 * holds a copy of the layer's mask rectangle (the layer is empty outside it);
 * once recorded it keeps only the pixels of the changed rectangle from before
 * the edit, and only when that rectangle held any mask before. It never
 * shares the layer itself: painting would then copy a photo-sized layer. Its
 * one DefaultDonorCommand child, made by the first redo, derives the donor
 * region from the new mask after every redo.
 */
class MaskChangeCommand : public QUndoCommand {
public:
    explicit MaskChangeCommand(ScribbleArea* canvas);
    ~MaskChangeCommand() override;

    void undo() override;
    void redo() override;

    /// Records the rectangle (image pixels) the edit touches; called once,
    /// before the push.
    virtual void setChangedRect(const QRect& rect);

    QRect changedRect() const { return changedRect_; }
    bool keepsPixelsFromBefore() const { return beforeFile != nullptr; }

protected:
    ScribbleArea* canvas;
    ScribbleArea::SelectionMode mode; ///< the canvas's selection mode at construction
    QRect snapshotRect;   ///< the canvas's mask rectangle at construction
    QImage snapshot;      ///< the layer over snapshotRect until setChangedRect()
    QRect changedRect_;
    QRect previousRect;   ///< the canvas's maskRect before the edit
    std::unique_ptr<QTemporaryFile> beforeFile;
};
