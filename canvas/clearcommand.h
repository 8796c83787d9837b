#pragma once

#include <QRect>
#include <QTemporaryFile>
#include <QUndoCommand>

#include <memory>

class ScribbleArea;

/// Clears both layers, keeping their content rectangles' pixels for undo.
class ClearCommand : public QUndoCommand {
public:
    explicit ClearCommand(ScribbleArea* canvas);
    ~ClearCommand() override;

    void undo() override;
    void redo() override;

private:
    ScribbleArea* canvas;
    std::unique_ptr<QTemporaryFile> maskFile;
    std::unique_ptr<QTemporaryFile> donorFile;
    QRect savedMaskRect;
    QRect savedDonorRect;
};
