/*
 * Runs the stored procedure on the new thread when the thread starts.
 */
#include "ui/inpaintthread.h"

#include <utility>

InpaintThread::InpaintThread(std::function<void()> procedure)
    : QThread(nullptr)
    , work(std::move(procedure))
{
}

void InpaintThread::run()
{
    work();
}
