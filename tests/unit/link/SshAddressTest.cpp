// Which ssh:// texts name a router, with which user, host and port; and that the rest is telnet.
#include "link/SshAddress.h"

#include <gtest/gtest.h>

namespace {
struct Case {
    const char* text;
    bool accepted;
    const char* user;
    const char* host; // canonical
    quint16 port;
    const char* knownHostsName;
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class SshAddressTable : public ::testing::TestWithParam<Case> {};

TEST_P(SshAddressTable, TakesUserAndLiteralHostOnly)
{
    const Case c = GetParam();
    EXPECT_TRUE(isSshAddress(QString::fromUtf8(c.text)));
    const auto address = parseSshAddress(QString::fromUtf8(c.text));
    ASSERT_EQ(address.has_value(), c.accepted);
    if (!c.accepted)
        return;
    EXPECT_EQ(address->user, QByteArray(c.user));
    EXPECT_EQ(address->host, QByteArray(c.host));
    EXPECT_EQ(address->port, c.port);
    EXPECT_EQ(address->endpoint.port(), c.port);
    EXPECT_EQ(address->knownHostsName(), QByteArray(c.knownHostsName));
}

const Case cases[] = {
    {"ssh://admin@192.0.2.1", true, "admin", "192.0.2.1", 22, "192.0.2.1"},
    {"ssh://admin@192.0.2.1:2222", true, "admin", "192.0.2.1", 2222, "[192.0.2.1]:2222"},
    {"  SSH://admin@127.0.0.1:22 ", true, "admin", "127.0.0.1", 22, "127.0.0.1"},
    {"ssh://op.1-x_y@[::1]", true, "op.1-x_y", "::1", 22, "::1"},
    {"ssh://admin@[::1]:2222", true, "admin", "::1", 2222, "[::1]:2222"},
    {"ssh://admin@[0:0::1]:2222", true, "admin", "::1", 2222, "[::1]:2222"},
    {"ssh://admin@[FE80::A]", true, "admin", "fe80::a", 22, "fe80::a"},
    // No user, a password in the address, a name, a bare IPv6 literal, bad ports, paths.
    {"ssh://192.0.2.1", false, "", "", 0, ""},
    {"ssh://@192.0.2.1", false, "", "", 0, ""},
    {"ssh://admin:secret@192.0.2.1", false, "", "", 0, ""},
    {"ssh://a@b@192.0.2.1", false, "", "", 0, ""},
    {"ssh://ad min@192.0.2.1", false, "", "", 0, ""},
    {"ssh://管理@192.0.2.1", false, "", "", 0, ""},
    {"ssh://admin@router.example", false, "", "", 0, ""},
    {"ssh://admin@localhost", false, "", "", 0, ""},
    {"ssh://admin@::1", false, "", "", 0, ""},
    {"ssh://admin@192.0.2.1:0", false, "", "", 0, ""},
    {"ssh://admin@192.0.2.1:65536", false, "", "", 0, ""},
    {"ssh://admin@192.0.2.1:", false, "", "", 0, ""},
    {"ssh://admin@192.0.2.1:22x", false, "", "", 0, ""},
    {"ssh://admin@192.0.2.1/", false, "", "", 0, ""},
    {"ssh://admin@[192.0.2.1]", false, "", "", 0, ""},
    {"ssh://admin@", false, "", "", 0, ""},
    {"ssh://", false, "", "", 0, ""},
};
INSTANTIATE_TEST_SUITE_P(Texts, SshAddressTable, ::testing::ValuesIn(cases));

TEST(SshAddress, EverythingElseStaysTelnet)
{
    for (const char* text : {"192.0.2.1", "[::1]:2323", "ssh:/admin@192.0.2.1", "sshd://a@1.2.3.4",
                             "telnet://192.0.2.1", " ssh:admin@192.0.2.1", ""})
        EXPECT_FALSE(isSshAddress(QString::fromUtf8(text))) << text;
}

TEST(SshAddress, SocketAddressKeepsTheBracketsOfIpv6)
{
    EXPECT_EQ(parseSshAddress("ssh://a@[::1]:2222")->socketAddress(), QStringLiteral("[::1]:2222"));
    EXPECT_EQ(parseSshAddress("ssh://a@10.0.0.1")->socketAddress(), QStringLiteral("10.0.0.1:22"));
}
} // namespace
