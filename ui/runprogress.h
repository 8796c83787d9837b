#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QStringList>

class QProgressDialog;

/**
 * Tells the user where a run is, in the window's progress dialog: "Processing
 * File %1 of %2" with the photo's name for every photo, the time left for the
 * whole batch once a photo has ended, and the bar of the photo in hand.
 *
 * GUI thread only. It is fed with the worker's reports in the order the
 * worker sent them (queued to the window), so a photo's values always follow
 * the end of the photo before it. The dialog belongs to the window.
 */
class RunProgress {
public:
    explicit RunProgress(QProgressDialog* dialog);

    /// A run over @p paths begins; the bar of each photo goes up to @p maximum.
    void start(const QStringList& paths, int maximum);
    /// A progress value of the photo in hand.
    void setValue(int value);
    /// Photo @p index has ended, whatever became of it: the next one is in hand.
    void imageEnded(int index);
    /// From now on reports change nothing: after Cancel, a report still queued
    /// must not bring the hidden dialog back.
    void stop();
    bool isActive() const { return active_; }

    /// The milliseconds the photos not yet ended will take, estimated from the
    /// time the ended ones took; -1 before the first has ended. Shown while
    /// more than 0.
    qint64 msecsLeft() const;
    /// @p msecs as "m:ss", or "h:mm:ss" from an hour on, rounded up to seconds.
    static QString formatDuration(qint64 msecs);

private:
    void showLabel();

    QProgressDialog* dialog_;
    QStringList paths_;
    int current_ = 0;        ///< index of the photo in hand
    int ended_ = 0;          ///< photos ended so far
    qint64 lastEndedAt_ = 0; ///< run time when the last of them ended, ms
    QElapsedTimer clock_;
    QString shownLabel_;
    bool active_ = false;
};
