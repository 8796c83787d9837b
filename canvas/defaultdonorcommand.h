#pragma once

#include <QRect>
#include <QUndoCommand>

class ScribbleArea;

/**
 * Derives the donor layer from the mask: around each separate masked area,
 * its bounding rectangle grown by a third of its larger side, less the masked
 * pixels. A child of every mask edit, redone after the edit and undone
 * before it; the command itself keeps only the previous donor rectangle.
 */
class DefaultDonorCommand : public QUndoCommand {
public:
    DefaultDonorCommand(ScribbleArea* canvas, QUndoCommand* parent);

    void undo() override;
    void redo() override;

private:
    ScribbleArea* canvas;
    QRect previousDonorRect;
};
