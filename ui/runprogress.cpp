#include "ui/runprogress.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QFontMetrics>
#include <QProgressDialog>

#include <algorithm>

namespace {

// A long file name is shortened in its middle, so that the dialog does not
// grow wider than a photo's name needs.
constexpr int NameWidth = 420;

} // namespace

RunProgress::RunProgress(QProgressDialog* dialog)
    : dialog_(dialog)
{
}

void RunProgress::start(const QStringList& paths, int maximum)
{
    paths_ = paths;
    current_ = 0;
    ended_ = 0;
    lastEndedAt_ = 0;
    shownLabel_.clear();
    active_ = true;
    clock_.start();
    dialog_->setValue(0);
    dialog_->setMaximum(maximum);
    showLabel();
}

void RunProgress::setValue(int value)
{
    if (!active_)
        return;
    showLabel(); // the time left counts down while the photo is filled
    dialog_->setValue(value);
}

void RunProgress::imageEnded(int index)
{
    if (!active_)
        return;
    ++ended_;
    lastEndedAt_ = clock_.elapsed();
    current_ = std::min(index + 1, static_cast<int>(paths_.size()) - 1);
    // The next photo's bar starts from the beginning.
    dialog_->setValue(dialog_->minimum());
    showLabel();
}

void RunProgress::stop()
{
    active_ = false;
}

qint64 RunProgress::msecsLeft() const
{
    if (ended_ == 0)
        return -1;
    const qint64 perPhoto = lastEndedAt_ / ended_;
    const qint64 inHand = clock_.elapsed() - lastEndedAt_;
    // A photo in hand that takes longer than the others still leaves those
    // not yet begun.
    const qint64 notBegun = perPhoto * std::max(0, static_cast<int>(paths_.size()) - ended_ - 1);
    return std::max(notBegun, perPhoto * (paths_.size() - ended_) - inHand);
}

QString RunProgress::formatDuration(qint64 msecs)
{
    const qint64 seconds = (std::max<qint64>(0, msecs) + 999) / 1000;
    const qint64 hours = seconds / 3600;
    const QChar zero(QLatin1Char('0'));
    if (hours > 0)
        return QStringLiteral("%1:%2:%3")
            .arg(hours)
            .arg(seconds / 60 % 60, 2, 10, zero)
            .arg(seconds % 60, 2, 10, zero);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, zero);
}

void RunProgress::showLabel()
{
    if (paths_.isEmpty())
        return;
    const QString name = QFontMetrics(dialog_->font())
                             .elidedText(QFileInfo(paths_.at(current_)).fileName(),
                                         Qt::ElideMiddle, NameWidth);
    QString text = QCoreApplication::translate("MainWindow", "Processing File %1 of %2")
                       .arg(current_ + 1)
                       .arg(paths_.size())
                 + QLatin1Char('\n') + name;
    const qint64 left = msecsLeft();
    if (left > 0)
        text += QLatin1Char('\n')
              + QCoreApplication::translate("MainWindow", "About %1 left")
                    .arg(formatDuration(left));
    if (text != shownLabel_) {
        shownLabel_ = text;
        dialog_->setLabelText(text);
    }
}
