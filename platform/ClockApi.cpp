// The steady clock, the same on every system through the standard library.
#include "platform/ClockApi.h"

#include <chrono>

namespace {
class SteadyClock : public ClockApi {
public:
    qint64 nowMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }
};
} // namespace

ClockApi& steadyClock()
{
    static SteadyClock clock;
    return clock;
}
