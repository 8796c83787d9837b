#pragma once

#include <QThread>

class MainWindow;

/// Runs the main window's batch procedure on a thread of its own. Created
/// without a parent for each run; deletes itself when finished.
class InpaintThread : public QThread {
    Q_OBJECT

public:
    explicit InpaintThread(MainWindow* window);

protected:
    void run() override;

private:
    MainWindow* window;
};
