#pragma once

#include <QImage>
#include <QRect>
#include <QSize>
#include <QStringList>

#include <vector>

// Inputs for the benchmarks, made the same way on every run.

/// A photo of @p size: a sample photo scaled up, with fine grain added back
/// so that the fill meets texture at every scale.
QImage benchPhoto(const QSize& size, int variant = 0);

/// Rectangle and Ellipse fill the hole rectangle; Wire is a line 3 pixels
/// wide from its top-left to its bottom-right corner, WideWire the same 8
/// pixels wide.
enum class HoleShape { Rectangle, Ellipse, Wire, WideWire };

/// A mask layer of @p size with @p hole set (MaskValue), and its default
/// donor band.
struct BenchLayers {
    QImage mask;
    QImage donor;
    QRect maskRect;
    int levelCount = 1;
};
BenchLayers benchLayers(const QSize& size, const QRect& hole, HoleShape shape);

/// The median of @p values (not empty).
double median(std::vector<double> values);

/// Peak resident memory of this process so far, in MiB.
double peakMemoryMiB();

/// Resident memory of this process now, in MiB.
double currentMemoryMiB();

/// What running a program took: wall time and its peak resident memory. The
/// child is forked, so the memory this process holds at that moment is a
/// floor for the peak: callers keep it small.
struct CommandRun {
    bool ok = false; ///< started and exited with status 0
    double seconds = 0;
    double peakMiB = 0;
};

/// A program to run, with its arguments (no shell), on processor `cpu` alone
/// when it is not -1.
struct Command {
    QString program;
    QStringList arguments;
    int cpu = -1;
};

/// Starts @p commands all at once, their output discarded, and waits for
/// them all. The seconds of each run from the common start to its own end.
std::vector<CommandRun> runCommands(const std::vector<Command>& commands);

/// Runs @p program with @p arguments alone.
CommandRun runCommand(const QString& program, const QStringList& arguments, int cpu = -1);
