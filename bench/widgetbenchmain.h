#pragma once

#include <functional>

/**
 * The main() of a benchmark of widgets: the offscreen platform unless
 * QT_QPA_PLATFORM names another, the application object around Google
 * Benchmark's run, and @p beforeQuit called while that object still exists,
 * for whatever the benchmarks kept across cases (widgets, a folder of photos)
 * and must give back before it goes. Returns main()'s exit status.
 */
int runWidgetBenchmarks(int argc, char** argv, const std::function<void()>& beforeQuit);
