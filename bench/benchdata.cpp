/*
 * Builds benchmark inputs that come out the same on every run, and measures benchmark runs. Photos
 * come from sample files with seeded grain, and mask and donor layers come from the engine's donor
 * functions. Memory is read from getrusage and /proc. runCommands forks every command before it
 * waits for any of them, so all runs share one start time. It then reaps the children with wait4
 * to get each one's exit status, wall time and peak memory. runCommand is that path for a single
 * command.
 */
#include "benchdata.h"

#include "engine/donorregion.h"
#include "engine/qt/qtpixels.h"

#include <QPainter>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <random>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tessaly;

QImage benchPhoto(const QSize& size, int variant)
{
    // The variant picks the sample by variant % 3, so variant 4 uses bridge.jpg, as variant 1
    // does.
    static const char* const names[] = {"seeding.jpg", "bridge.jpg", "freespace.jpg"};
    const QImage sample(QStringLiteral(TESSALY_SAMPLES "/") + QLatin1String(names[variant % 3]));
    // Converting to RGB32 before scaling lets each scan line below be read as QRgb words. Ignoring
    // the aspect ratio makes the photo exactly size.
    QImage photo = sample.convertToFormat(QImage::Format_RGB32)
                       .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    // The seed is variant + 1, so a given variant always gets the same grain and different
    // variants get different grain.
    std::mt19937 rng(static_cast<unsigned>(variant) + 1u);
    std::uniform_int_distribution<int> grain(-6, 6);
    for (int y = 0; y < photo.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(photo.scanLine(y));
        for (int x = 0; x < photo.width(); ++x) {
            // One offset per pixel goes into all three channels, so the grain changes brightness,
            // not hue. The clamp keeps each channel in 0..255, so red 252 with g = 6 gives 255.
            const int g = grain(rng);
            const auto clamp = [](int v) { return std::min(255, std::max(0, v)); };
            row[x] = qRgb(clamp(qRed(row[x]) + g), clamp(qGreen(row[x]) + g),
                          clamp(qBlue(row[x]) + g));
        }
    }
    return photo;
}

BenchLayers benchLayers(const QSize& size, const QRect& hole, HoleShape shape)
{
    BenchLayers layers;
    layers.mask = QImage(size, QImage::Format_ARGB32);
    layers.mask.fill(0);
    {
        // The painter lives only in this block, so it has finished before the mask is read below.
        QPainter painter(&layers.mask);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(MaskValue));
        if (shape == HoleShape::Ellipse) {
            painter.drawEllipse(hole);
        } else if (shape == HoleShape::Wire || shape == HoleShape::WideWire) {
            // Wires are drawn with the pen, 3 or 8 pixels wide, so the masked pixels can reach
            // past the hole rectangle by part of that width.
            painter.setPen(QPen(QColor::fromRgba(MaskValue), shape == HoleShape::Wire ? 3 : 8));
            painter.drawLine(hole.topLeft(), hole.bottomRight());
        } else {
            painter.drawRect(hole);
        }
    }
    layers.donor = QImage(size, QImage::Format_ARGB32);
    // The rectangle is measured from the pixels actually drawn, not taken from hole, so maskRect
    // and levelCount match the real mask.
    const PixelRect rect = boundingRectOf(constPixelsOf(layers.mask));
    computeDefaultDonor(constPixelsOf(layers.mask), rect, pixelsOf(layers.donor));
    layers.maskRect = toQRect(rect);
    layers.levelCount = levelCountFor(rect);
    return layers;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    // The copy is sorted. Five values give values[2]; four give the mean of values[1] and
    // values[2].
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double peakMemoryMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0; // kB on Linux
}

double currentMemoryMiB()
{
    long pages = 0, resident = 0;
    // The second field of statm is the resident page count. If the file can't be opened or parsed,
    // the result is 0.
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    // For example, 25600 resident pages of 4096 bytes give 100 MiB.
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE))
         / (1024.0 * 1024.0);
}

std::vector<CommandRun> runCommands(const std::vector<Command>& commands)
{
    std::vector<CommandRun> runs(commands.size());
    std::vector<pid_t> children(commands.size(), -1);
    // fork, not posix_spawn: a child that shares this process's memory until
    // its exec is charged this process's peak memory as its own, and this
    // process has made photos. A forked child starts from what this process
    // holds now, a few tens of megabytes.
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Command& command = commands[i];
        // storage owns the bytes that argv points into, so it must outlive the fork. execvp needs
        // the null entry at the end of argv.
        std::vector<QByteArray> storage{command.program.toLocal8Bit()};
        for (const QString& argument : command.arguments)
            storage.push_back(argument.toLocal8Bit());
        std::vector<char*> argv;
        for (QByteArray& a : storage)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // A failed fork leaves -1 in children. The count below counts only positive pids, so that
        // run is never waited for and keeps ok false.
        const pid_t pid = fork();
        if (pid == 0) {
            if (command.cpu >= 0) {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(static_cast<std::size_t>(command.cpu), &one);
                sched_setaffinity(0, sizeof one, &one);
            }
            // Only the child's stdout and stderr go to /dev/null; this process keeps its own.
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execvp(argv[0], argv.data());
            // Reached only when exec fails. Status 127 marks the run not ok, and _exit skips this
            // process's atexit handlers and stdio flushing in the copy.
            _exit(127);
        }
        children[i] = pid;
    }
    auto left = std::count_if(children.begin(), children.end(), [](pid_t pid) { return pid > 0; });
    while (left > 0) {
        int status = 0;
        rusage usage{};
        // wait4 returns the reaped child's own resource use; its ru_maxrss is in kB, like
        // getrusage's.
        const pid_t pid = wait4(-1, &status, 0, &usage);
        // On a wait error, the children still left keep their zeroed runs.
        if (pid < 0)
            break;
        const auto child = std::find(children.begin(), children.end(), pid);
        if (child == children.end())
            continue; // not one of these
        CommandRun& run = runs[static_cast<std::size_t>(child - children.begin())];
        run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        run.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
        // Each run's time is measured when it is reaped, counted from the shared start.
        run.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        --left;
    }
    return runs;
}

CommandRun runCommand(const QString& program, const QStringList& arguments, int cpu)
{
    return runCommands({{program, arguments, cpu}}).front();
}
