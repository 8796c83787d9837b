#pragma once

#include <QThread>

#include <functional>

/// Runs a batch procedure on a thread of its own. Created without a parent
/// for each run; deletes itself when finished.
class InpaintThread : public QThread {
    Q_OBJECT

public:
    /// @p work runs on the new thread; whatever it reads must outlive it.
    explicit InpaintThread(std::function<void()> work);

protected:
    void run() override;

private:
    std::function<void()> work;
};
