/*
 * Sets up the offscreen platform by default, runs Google Benchmark inside a QApplication, then
 * calls beforeQuit while the application still exists.
 */
#include "widgetbenchmain.h"

#include <QApplication>

#include <benchmark/benchmark.h>

int runWidgetBenchmarks(int argc, char** argv, const std::function<void()>& beforeQuit)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    if (beforeQuit)
        beforeQuit();
    return 0;
}
