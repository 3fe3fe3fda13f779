// Which address texts become socket addresses, and with which port.
#include "platform/Address.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>

namespace {
struct Case {
    const char* text;
    int family; // 0: refused
    const char* host;
    quint16 port;
};

// The address bytes the text stands for, as inet_pton reads the expected literal.
QByteArray hostBytes(const Endpoint& e)
{
    if (e.family() == AF_INET6)
        return QByteArray(reinterpret_cast<const char*>(
                              &reinterpret_cast<const sockaddr_in6*>(&e.address)->sin6_addr),
                          16);
    return QByteArray(
        reinterpret_cast<const char*>(&reinterpret_cast<const sockaddr_in*>(&e.address)->sin_addr),
        4);
}

QByteArray expectedBytes(int family, const char* host)
{
    QByteArray bytes(16, '\0');
    inet_pton(family, host, bytes.data());
    return bytes.left(family == AF_INET6 ? 16 : 4);
}

void PrintTo(const Case& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class AddressTable : public ::testing::TestWithParam<Case> {};

TEST_P(AddressTable, ParsesLiteralsOnly)
{
    const Case c = GetParam();
    const auto endpoint = parseAddress(QString::fromUtf8(c.text), 23);
    if (c.family == 0) {
        EXPECT_FALSE(endpoint.has_value());
        return;
    }
    ASSERT_TRUE(endpoint.has_value());
    EXPECT_EQ(endpoint->family(), c.family);
    EXPECT_EQ(hostBytes(*endpoint), expectedBytes(c.family, c.host));
    EXPECT_EQ(endpoint->port(), c.port);
    EXPECT_EQ(endpoint->length,
              socklen_t(c.family == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6)));
}

const Case cases[] = {
    {"192.168.0.1", AF_INET, "192.168.0.1", 23},
    {"127.0.0.1:2323", AF_INET, "127.0.0.1", 2323},
    {"10.0.0.1:65535", AF_INET, "10.0.0.1", 65535},
    {" 127.0.0.1\t", AF_INET, "127.0.0.1", 23},
    {"::1", AF_INET6, "::1", 23},
    {"fe80::1", AF_INET6, "fe80::1", 23},
    {"[::1]", AF_INET6, "::1", 23},
    {"[::1]:2323", AF_INET6, "::1", 2323},
    {"::ffff:127.0.0.1", AF_INET6, "::ffff:127.0.0.1", 23},
    // Without brackets every colon belongs to the address.
    {"::1:23", AF_INET6, "::1:23", 23},
    {"", 0, "", 0},
    {"   ", 0, "", 0},
    {"localhost", 0, "", 0},
    {"router.example", 0, "", 0},
    {"1.2.3", 0, "", 0},
    {"256.1.1.1", 0, "", 0},
    {"1.2.3.4.5", 0, "", 0},
    {"01.2.3.4", 0, "", 0},
    {"0x7f.0.0.1", 0, "", 0},
    {"127.0.0.1:", 0, "", 0},
    {"127.0.0.1:0", 0, "", 0},
    {"127.0.0.1:65536", 0, "", 0},
    {"127.0.0.1:23x", 0, "", 0},
    {"127.0.0.1:+23", 0, "", 0},
    {"127.0.0. 1", 0, "", 0},
    {"１２７.0.0.1", 0, "", 0},
    {"[::1", 0, "", 0},
    {"[::1]2323", 0, "", 0},
    {"[127.0.0.1]", 0, "", 0},
    {"[localhost]:23", 0, "", 0},
    {"fe80::1%lo", 0, "", 0},
    {":::", 0, "", 0},
};

INSTANTIATE_TEST_SUITE_P(Texts, AddressTable, ::testing::ValuesIn(cases));

TEST(Address, PortComesFromTheCallerUnlessNamed)
{
    EXPECT_EQ(parseAddress(QStringLiteral("127.0.0.1"), 2323)->port(), 2323);
    EXPECT_EQ(parseAddress(QStringLiteral("127.0.0.1:24"), 2323)->port(), 24);
}
} // namespace
