// The monotonic clock the conversation measures a reply's length by; tests use a fake.
#pragma once

#include <QtGlobal>

class ClockApi {
public:
    virtual ~ClockApi() = default;
    // Milliseconds since an arbitrary start; never goes back.
    virtual qint64 nowMs() const = 0;
};

// The system's steady clock.
ClockApi& steadyClock();
