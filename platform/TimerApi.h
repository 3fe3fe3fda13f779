// What the conversation needs of the wait timer; the real one is WaitTimer, tests use a fake.
#pragma once

#include <QtGlobal>
#include <functional>

class TimerApi {
public:
    virtual ~TimerApi() = default;
    // A new interval, or enabling from disabled, starts a fresh countdown; the same values again
    // change nothing; an interval of 0 never fires. The timer repeats until disabled.
    virtual void setInterval(quint32 ms) = 0;
    virtual quint32 interval() const = 0;
    virtual void setEnabled(bool enabled) = 0;
    virtual bool enabled() const = 0;

    std::function<void()> onTimer;
};
