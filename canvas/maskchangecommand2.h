#pragma once

#include "canvas/maskchangecommand.h"

// Kept under its documented name, the second kind of mask edit; the "2" tells
// nothing more.
/**
 * A mask edit whose pixels are already in the layer when it is pushed (the
 * magic wand, a mask set from an image). It keeps the changed rectangle's
 * pixels from after the edit too, so that a redo can put them back.
 */
class MaskChangeCommand2 : public MaskChangeCommand {
public:
    explicit MaskChangeCommand2(ScribbleArea* canvas);

    void redo() override;
    void setChangedRect(const QRect& rect) override;

private:
    std::unique_ptr<QTemporaryFile> afterFile;
    bool firstRedo = true;
};
