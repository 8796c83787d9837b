// The command line beside another patch-based inpainting program (the gmic
// package's "inpaint" command), on the same photos and holes, each run as a
// user would run it: one photo in, the filled photo out. Both read and write
// BMP, so that file formats cost both next to nothing.
#include "benchdata.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace {

// The paths of one case's two BMP files, both under the name's prefix in the work directory.
struct PeerCase {
    QString photo;
    QString mask; // white where to fill, black elsewhere
};

// Writes the photo as 24-bit BMP and the mask as 8-bit grey BMP, so that both programs read the
// same files.
PeerCase makeCase(const QTemporaryDir& dir, const char* name, QSize size, QRect hole,
                  HoleShape shape)
{
    const QString base = dir.filePath(QString::fromLatin1(name));
    PeerCase c{base + "-photo.bmp", base + "-mask.bmp"};
    benchPhoto(size).convertToFormat(QImage::Format_RGB888).save(c.photo);
    const BenchLayers layers = benchLayers(size, hole, shape);
    QImage mask(size, QImage::Format_Grayscale8);
    // Any nonzero 32-bit pixel of the layer mask becomes 255 and a zero pixel becomes 0: an opaque
    // white 0xFFFFFFFF gives 255.
    for (int y = 0; y < size.height(); ++y) {
        const auto* in = reinterpret_cast<const QRgb*>(layers.mask.constScanLine(y));
        uchar* out = mask.scanLine(y);
        for (int x = 0; x < size.width(); ++x)
            out[x] = in[x] != 0 ? 255 : 0;
    }
    mask.save(c.mask);
    return c;
}

QTemporaryDir& workDir()
{
    // One directory for the whole process, made on the first call; the cases' files stay in it
    // until the program ends.
    static QTemporaryDir dir;
    return dir;
}

void peers(benchmark::State& state, const char* name, QSize size, QRect hole, HoleShape shape,
           bool ours)
{
    // The inputs are written anew before each benchmark's loop, so their cost is never in the
    // timed iterations.
    const PeerCase c = makeCase(workDir(), name, size, hole, shape);
    // The command line is given a folder ("name-out") as its output directory, while gmic is given
    // a file to write.
    const QString out = workDir().filePath(QString::fromLatin1(name) + (ours ? "-out" : "-gmic.bmp"));
    QString program;
    QStringList arguments;
    if (ours) {
        program = QStringLiteral(TESSALY_CLI);
        arguments = QStringList{"--quiet", "--mask", c.mask, "--output-dir", out, c.photo};
    } else {
        program = QStandardPaths::findExecutable("gmic");
        if (program.isEmpty()) {
            state.SkipWithError("gmic is not installed (apt-get install gmic)");
            return;
        }
        // Image 0 is the photo and image 1 the mask; only the inpainted image 0 is written out.
        arguments = QStringList{c.photo, c.mask, "inpaint[0]", "[1],5,15,0.5,1,9,0", "output[0]", out};
    }
    for (auto _ : state) {
        const CommandRun run = runCommand(program, arguments);
        if (!run.ok)
            state.SkipWithError("the program failed");
        // The figure is the seconds runCommand reports for the whole process, with its file
        // reading and writing.
        state.SetIterationTime(run.seconds);
    }
}

} // namespace

// Each case registers one benchmark for each program; #name is the files' prefix, so both read the
// same photo and mask.
#define PEER_CASE(name, size, hole, shape)                                                    \
    BENCHMARK_CAPTURE(peers, name##_tessaly, #name, size, hole, shape, true)                 \
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);                      \
    BENCHMARK_CAPTURE(peers, name##_gmic, #name, size, hole, shape, false)                   \
        ->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

// The stamp lies near the bottom-right corner: 640 + 300 = 940 of 1000 wide, and 700 + 60 = 760 of
// 800 high.
PEER_CASE(stamp300x60_1000x800, QSize(1000, 800), QRect(640, 700, 300, 60), HoleShape::Rectangle)
PEER_CASE(stamp300x60_2000x1500, QSize(2000, 1500), QRect(1640, 1400, 300, 60),
          HoleShape::Rectangle)
PEER_CASE(stamp300x60_6000x4000, QSize(6000, 4000), QRect(5600, 3860, 300, 60),
          HoleShape::Rectangle)
PEER_CASE(wire_across_2000x1500, QSize(2000, 1500), QRect(0, 300, 1999, 200), HoleShape::Wire)
PEER_CASE(person250x600_2000x1500, QSize(2000, 1500), QRect(900, 700, 250, 600),
          HoleShape::Ellipse)

BENCHMARK_MAIN();
