// The wait of the fetch: a repeating millisecond timer with an enabled flag, on the UI thread.
#pragma once

#include "platform/TimerApi.h"

#include <QObject>
#include <QTimer>

class WaitTimer : public QObject, public TimerApi {
    Q_OBJECT

public:
    explicit WaitTimer(QObject* parent = nullptr);

    void setInterval(quint32 ms) override;
    quint32 interval() const override { return interval_; }
    void setEnabled(bool enabled) override;
    bool enabled() const override { return enabled_; }

    // Whether a countdown runs now, and the milliseconds it has left (-1 when none runs).
    bool isCountingDown() const { return timer_.isActive(); }
    int remainingTime() const { return timer_.remainingTime(); }

private:
    void restart();

    QTimer timer_;
    quint32 interval_ = 1000;
    bool enabled_ = false;
};
