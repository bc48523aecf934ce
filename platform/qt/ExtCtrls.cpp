/*
 * Runs OnTimer through Dispatch at each timeout of a Qt timer, which is given interval_ whenever
 * it starts.
 */
#include "ExtCtrls.h"

#include "QtBridge.h"

#include <QTimer>

TTimer::TTimer(TComponent* Owner, const TComponentDescription& description)
    : TComponent(Owner), timer_(std::make_unique<QTimer>()), interval_(description.Interval)
{
    timer_->setTimerType(Qt::PreciseTimer);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] {
        Dispatch([this] {
            if (OnTimer)
                OnTimer(this);
        });
    });
    // enabled_ is still false here, so a description with Enabled false returns early and leaves
    // the timer unstarted.
    SetEnabled(description.Enabled);
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    if (enabled_)
        timer_->start(interval_);
    else
        timer_->stop();
}

void TTimer::SetInterval(int interval)
{
    interval_ = interval;
    if (enabled_)
        timer_->start(interval_);
}
