// The wait timer's countdown rules, read from its state; one short real expiry.
#include "Loopback.h"

#include "platform/Failure.h"
#include "platform/Guard.h"
#include "platform/WaitTimer.h"

#include <climits>
#include <gtest/gtest.h>

namespace {
constexpr quint32 longWait = 100000;

// Lets the countdown visibly run down, so that a restart would show in the remaining time.
void letTimePass(const WaitTimer& timer)
{
    ASSERT_TRUE(spinUntil([&] { return timer.remainingTime() <= int(longWait) - 30; }));
}

TEST(WaitTimer, StartsDisabled)
{
    WaitTimer timer;
    EXPECT_FALSE(timer.enabled());
    EXPECT_FALSE(timer.isCountingDown());
}

TEST(WaitTimer, SameValuesAgainKeepTheRunningCountdown)
{
    WaitTimer timer;
    timer.setInterval(longWait);
    timer.setEnabled(true);
    letTimePass(timer);
    timer.setInterval(longWait);
    timer.setEnabled(true);
    EXPECT_TRUE(timer.isCountingDown());
    EXPECT_LE(timer.remainingTime(), int(longWait) - 30);
}

TEST(WaitTimer, NewIntervalOrEnablingStartsAFreshCountdown)
{
    WaitTimer timer;
    timer.setInterval(longWait);
    timer.setEnabled(true);
    letTimePass(timer);
    timer.setInterval(longWait + 1000);
    EXPECT_GT(timer.remainingTime(), int(longWait));

    timer.setEnabled(false);
    EXPECT_FALSE(timer.isCountingDown());
    timer.setInterval(longWait);
    EXPECT_FALSE(timer.isCountingDown());
    EXPECT_EQ(timer.interval(), longWait);
    timer.setEnabled(true);
    EXPECT_GT(timer.remainingTime(), int(longWait) - 30);
}

TEST(WaitTimer, ZeroAndOversizedIntervalsNeverCountDown)
{
    const quint32 rows[] = {0, quint32(INT_MAX) + 1, 0xFFFFFFFFu};
    for (quint32 ms : rows) {
        WaitTimer timer;
        timer.setEnabled(true);
        timer.setInterval(ms);
        EXPECT_TRUE(timer.enabled());
        EXPECT_EQ(timer.interval(), ms);
        EXPECT_FALSE(timer.isCountingDown()) << ms;
    }
    WaitTimer largest;
    largest.setInterval(quint32(INT_MAX));
    largest.setEnabled(true);
    EXPECT_TRUE(largest.isCountingDown());
}

TEST(WaitTimer, ExpiryRepeatsAsItsOwnGuardedEvent)
{
    QStringList shown;
    setFailureDisplay([&](const Failure& f) { shown << f.message(); });
    WaitTimer timer;
    int fired = 0;
    timer.onTimer = [&] {
        ++fired;
        throw Failure(QStringLiteral("expired"));
    };
    timer.setInterval(1);
    timer.setEnabled(true);
    EXPECT_EQ(fired, 0);
    EXPECT_TRUE(spinUntil([&] { return fired >= 2; }));
    timer.setEnabled(false);
    setFailureDisplay(nullptr);
    EXPECT_EQ(shown.first(), QStringLiteral("expired"));
    EXPECT_TRUE(timer.enabled() == false && !timer.isCountingDown());
}
} // namespace
