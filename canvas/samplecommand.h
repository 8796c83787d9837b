#pragma once

#include "canvas/samplepainter.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QTemporaryFile>
#include <QUndoCommand>
#include <QVector>

#include <memory>

class ScribbleArea;

/**
 * An edit of the canvas's sampling layer: a stroke of the sampling tool, or
 * the whole layer replaced (a loaded mask file's sampling area).
 *
 * As the mask commands, it holds a copy of the layer's occupied rectangle
 * only from its construction until setChangedRect(); once recorded it keeps
 * the pixels of the changed rectangle from before the edit only when that
 * rectangle held any sampling before. A stroke is redone from its points; a
 * replacement keeps the new pixels of its rectangle too. The donor region
 * handed to a run is derived from mask and sampling when the run starts, so
 * this command has no donor child.
 */
class SampleCommand : public QUndoCommand {
public:
    explicit SampleCommand(ScribbleArea* canvas);
    ~SampleCommand() override;

    void undo() override;
    void redo() override;

    /// Records the rectangle (image pixels) the edit touches; called once,
    /// before the push. For a replacement (@p paintedAlready), the layer
    /// holds the new pixels already and they are kept for later redos.
    void setChangedRect(const QRect& rect, bool paintedAlready = false);

    QRect changedRect() const { return changedRect_; }
    bool keepsPixelsFromBefore() const { return beforeFile != nullptr; }

    QVector<QPoint> points; ///< the stroke, image coordinates
    int penSize = 1;        ///< the brush's diameter
    SampleMode mode = SampleMode::CopyFrom;

private:
    ScribbleArea* canvas;
    QRect snapshotRect; ///< the canvas's sampling rectangle at construction
    QImage snapshot;    ///< the layer over snapshotRect until setChangedRect()
    QRect changedRect_;
    QRect previousRect; ///< the canvas's sampling rectangle before the edit
    bool firstRedo = true;
    std::unique_ptr<QTemporaryFile> beforeFile;
    std::unique_ptr<QTemporaryFile> afterFile; ///< replacements only
};
