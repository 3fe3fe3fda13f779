// The SSH link's TCP part and its deadline against plain loopback peers: a refusal and a server
// that never speaks keep the client socket's numbers; a peer that is no SSH server is refused.
#include "Loopback.h"

#include "link/SshSocket.h"
#include "platform/Failure.h"
#include "platform/Guard.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// Records what the socket reports: the callbacks append words to events in the order they fire,
// and the failure display fills shown. Tests open the socket, run the event loop until one of the
// two is filled, then compare.
class SshSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        socket.onConnect = [this] { events << QStringLiteral("connect"); };
        socket.onDisconnect = [this] { events << QStringLiteral("disconnect"); };
        socket.onError = [this](int& code) { events << QStringLiteral("error %1").arg(code); };
        socket.onRefused = [this](LoginRefusal refusal, const QString&) {
            events << QStringLiteral("refused %1").arg(int(refusal));
        };
        setFailureDisplay([this](const Failure& f) { shown.emplace(f.origin(), f.errorCode()); });
    }
    // The handler captures this fixture, so it is taken out before the fixture is destroyed.
    void TearDown() override { setFailureDisplay(nullptr); }
    void openTo(quint16 port)
    {
        socket.setAddress(QStringLiteral("ssh://admin@127.0.0.1:%1").arg(port));
        socket.setPassword("secret");
        socket.open();
    }

    SshSocket socket;
    QStringList events;
    std::optional<std::pair<Failure::Origin, int>> shown;
};

TEST_F(SshSocketTest, ARefusedConnectionIsTheSocketsRefusal)
{
    LoopbackPort closed(AF_INET, -1);
    ASSERT_TRUE(closed.valid());
    openTo(closed.port());
    // Waits on shown but then checks events too, so the error callback must have run by the time
    // the failure is displayed.
    ASSERT_TRUE(spinUntil([&] { return shown.has_value(); }));
    EXPECT_EQ(events, QStringList{"error 10061"});
    EXPECT_EQ(*shown, std::make_pair(Failure::Origin::SocketNotification, 10061));
}

TEST_F(SshSocketTest, AServerThatNeverSpeaksTimesOutAsASilentRouter)
{
    LoopbackPort silent(AF_INET, 4);
    ASSERT_TRUE(silent.valid());
    // Set before opening, so the short deadline covers this attempt. The test never accepts or
    // writes, so only the deadline can end the wait.
    socket.setHandshakeTimeoutForTest(300);
    openTo(silent.port());
    ASSERT_TRUE(spinUntil([&] { return shown.has_value(); }));
    EXPECT_EQ(events, QStringList{"error 10060"});
    EXPECT_EQ(*shown, std::make_pair(Failure::Origin::SocketNotification, 10060));
}

TEST_F(SshSocketTest, APeerThatIsNoSshServerIsRefusedBeforeAnyLogin)
{
    LoopbackPort port(AF_INET, 4);
    ASSERT_TRUE(port.valid());
    openTo(port.port());
    // Starts invalid, so the loop below keeps trying to accept until the client has connected, and
    // accepts only once.
    Peer peer(Fd(-1));
    ASSERT_TRUE(spinUntil([&] {
        if (!peer.valid())
            peer = port.accept();
        return peer.valid();
    }));
    // An SSH server identifies itself with a line starting "SSH-"; this text is a login prompt
    // instead.
    peer.sendAll("\r\nPassword: ");
    peer.closeNow();
    ASSERT_TRUE(spinUntil([&] { return !events.isEmpty(); }));
    // Either refusal passes, since the peer both sends wrong text and hangs up.
    EXPECT_TRUE(events.first() == QStringLiteral("refused %1").arg(int(LoginRefusal::HungUp)) ||
                events.first() ==
                    QStringLiteral("refused %1").arg(int(LoginRefusal::ProtocolFailed)))
        << events.join(',').toStdString();
    EXPECT_FALSE(events.contains("connect"));
}

TEST_F(SshSocketTest, ABadAddressIsRefusedAtOnceAsATelnetOneIs)
{
    socket.setAddress(QStringLiteral("ssh://admin@router.example"));
    try {
        socket.open();
        FAIL() << "no failure";
    } catch (const Failure& f) {
        EXPECT_EQ(f.message(),
                  QStringLiteral("アドレスが正しくありません: ssh://admin@router.example"));
    }
    // The failure is thrown out of open() itself, so no event loop runs, and disconnect is
    // reported although connect never was.
    EXPECT_EQ(events, QStringList{"disconnect"});
}

} // namespace
