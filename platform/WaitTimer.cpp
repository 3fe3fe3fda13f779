// Keeps the toolkit timer's rules: only a real change restarts the countdown.
#include "platform/WaitTimer.h"

#include "platform/Guard.h"

#include <climits>

WaitTimer::WaitTimer(QObject* parent) : QObject(parent)
{
    // A precise timer: the waits are a few hundred milliseconds, and coarse timers may fire 5%
    // early, which would cut a router's pause short.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] {
        guarded([this] {
            if (onTimer)
                onTimer();
        });
    });
}

void WaitTimer::setInterval(quint32 ms)
{
    if (ms == interval_)
        return;
    interval_ = ms;
    restart();
}

void WaitTimer::setEnabled(bool enabled)
{
    if (enabled == enabled_)
        return;
    enabled_ = enabled;
    restart();
}

void WaitTimer::restart()
{
    timer_.stop();
    // 0 never fires; QTimer takes a signed int, and a wait of more than 24 days is one that
    // never comes in practice, so it is not started at all rather than wrapped to a short one.
    if (!enabled_ || interval_ == 0 || interval_ > quint32(INT_MAX))
        return;
    timer_.start(int(interval_));
}
