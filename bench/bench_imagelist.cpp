// The window's image list with a folder of 8,000 photos: adding it to an
// empty list, adding it again (every entry a duplicate), and, for
// comparison, a duplicate check that searches the list for each new entry.
#include "app/imagefolder.h"
#include "ui/mainwindow.h"
#include "widgetbenchmain.h"

#include <benchmark/benchmark.h>

#include <QAction>
#include <QFile>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>

namespace {

constexpr int FileCount = 8000;

// The files are small photos: only the first is decoded, when it is shown.
struct Folder {
    QTemporaryDir dir;

    Folder()
    {
        const QString first = dir.filePath(QStringLiteral("photo-00000.png"));
        QImage tiny(8, 8, QImage::Format_RGB32);
        tiny.fill(Qt::gray);
        tiny.save(first);
        for (int i = 1; i < FileCount; ++i)
            QFile::copy(first, dir.filePath(QStringLiteral("photo-%1.png").arg(i, 5, 10, QLatin1Char('0'))));
    }
};

Folder* folder = nullptr;

QString folderPath()
{
    if (!folder)
        folder = new Folder;
    return folder->dir.path();
}

QAction* clearListAction(MainWindow& window)
{
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == QLatin1String("Clear List"))
            return action;
    return nullptr;
}

void addFolder(benchmark::State& state)
{
    const QString path = folderPath();
    MainWindow window;
    QAction* clear = clearListAction(window);
    for (auto _ : state) {
        window.addPaths({path});
        state.PauseTiming();
        clear->trigger();
        state.ResumeTiming();
    }
}

void addFolderAgain(benchmark::State& state)
{
    const QString path = folderPath();
    MainWindow window;
    window.addPaths({path});
    for (auto _ : state)
        window.addPaths({path});
}

// Each new entry looked for among those already in the list.
void searchListPerEntry(benchmark::State& state)
{
    const QStringList paths = tessaly::imagesInFolder(folderPath());
    for (auto _ : state) {
        QListWidget list;
        for (const QString& text : paths)
            if (list.findItems(text, Qt::MatchExactly | Qt::MatchCaseSensitive).isEmpty())
                list.addItem(text);
    }
}

} // namespace

BENCHMARK(addFolder)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(addFolderAgain)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(searchListPerEntry)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char** argv)
{
    return runWidgetBenchmarks(argc, argv, [] { delete folder; });
}
