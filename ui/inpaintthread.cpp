#include "ui/inpaintthread.h"

#include "ui/mainwindow.h"

InpaintThread::InpaintThread(MainWindow* mainWindow)
    : QThread(nullptr)
    , window(mainWindow)
{
}

void InpaintThread::run()
{
    window->inpaintProc();
}
