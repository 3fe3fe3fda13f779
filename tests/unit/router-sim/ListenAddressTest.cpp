// The simulator listens on loopback only, whatever it is told.
#include "tools/router-sim/ListenAddress.h"
#include "tools/router-sim/RouterSim.h"

#include <gtest/gtest.h>

namespace {

// Checks that parseListenAddress takes IPv4 and IPv6 loopback literals with or without a port and
// refuses the other rows, that RouterSim::listen applies the same limit by itself, and that
// listenText puts an IPv6 address in brackets. The parsing cases are rows of one table run by a
// single parameterised test, where a null address marks a refusal.
struct Case {
    const char* text;
    const char* address; // nullptr: refused
    quint16 port;
};

class ListenAddressTable : public ::testing::TestWithParam<Case> {};

TEST_P(ListenAddressTable, ParsesLoopbackLiteralsOnly)
{
    const Case& c = GetParam();
    const ListenAddress parsed = parseListenAddress(QString::fromLatin1(c.text));
    if (!c.address) {
        EXPECT_FALSE(parsed.error.isEmpty()) << c.text;
        // The port of a refused row is not compared, so its 0 is only filler.
        return;
    }
    EXPECT_TRUE(parsed.error.isEmpty()) << qPrintable(parsed.error);
    EXPECT_EQ(parsed.address, QHostAddress(QString::fromLatin1(c.address)));
    EXPECT_EQ(parsed.port, c.port);
}

// Without a port the result is 2323, also for a bare ::1, while an explicit 0 is kept.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListenAddressTable,
    ::testing::Values(Case{"127.0.0.1:2323", "127.0.0.1", 2323},
                      Case{"127.0.0.1", "127.0.0.1", 2323}, Case{"127.1.2.3:0", "127.1.2.3", 0},
                      Case{"[::1]:23", "::1", 23}, Case{"::1", "::1", 2323},
                      Case{"192.168.0.1:23", nullptr, 0}, Case{"0.0.0.0:2323", nullptr, 0},
                      Case{"[::]:2323", nullptr, 0}, Case{"::ffff:127.0.0.1", nullptr, 0},
                      Case{"localhost:2323", nullptr, 0}, Case{"127.0.0.1:65536", nullptr, 0},
                      Case{"127.0.0.1:x", nullptr, 0}, Case{"[::1", nullptr, 0}));

TEST(RouterSim, RefusesToListenBeyondLoopback)
{
    RouterSim sim;
    EXPECT_FALSE(sim.listen(QHostAddress::AnyIPv4, 0));
    EXPECT_FALSE(sim.errorString().isEmpty());
    // The same object can still listen after a refusal. Port 0 lets the system choose, so only a
    // nonzero result can be expected.
    EXPECT_TRUE(sim.listen(QHostAddress::LocalHost, 0));
    EXPECT_NE(sim.port(), 0);
}

TEST(ListenAddress, TextBracketsIpv6)
{
    EXPECT_EQ(listenText(QHostAddress::LocalHost, 2323), "127.0.0.1:2323");
    EXPECT_EQ(listenText(QHostAddress::LocalHostIPv6, 23), "[::1]:23");
}

} // namespace
