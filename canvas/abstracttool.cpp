/*
 * Base tool that keeps the canvas pointer, ignores keys by default, and resets the canvas cursor.
 */
#include "canvas/abstracttool.h"
#include "canvas/scribblearea.h"

AbstractTool::AbstractTool(ScribbleArea* scribbleArea)
    : QObject(nullptr)
    , canvas(scribbleArea)
{
}

void AbstractTool::keyPressEvent(QKeyEvent*)
{
}

void AbstractTool::updateCursor()
{
    canvas->unsetCursor();
}
