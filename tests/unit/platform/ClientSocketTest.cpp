// The client socket against real loopback listeners: which notification comes, when, and nested
// inside which call.
#include "Loopback.h"

#include "platform/ClientSocket.h"
#include "platform/Failure.h"
#include "platform/Guard.h"

#include <gtest/gtest.h>
#include <netinet/tcp.h>
#include <optional>
#include <unistd.h>

namespace {
// Writes every notification and every displayed failure into one list; "in " marks those that
// ran nested inside a call the test made.
class ClientSocketTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        socket.onConnect = [this] { note(QStringLiteral("connect")); };
        socket.onRead = [this] {
            received += socket.receiveAll();
            note(QStringLiteral("read"));
        };
        socket.onDisconnect = [this] { note(QStringLiteral("disconnect")); };
        socket.onError = [this](int& code) { note(QStringLiteral("error %1").arg(code)); };
        setFailureDisplay([this](const Failure& f) {
            note(QStringLiteral("display ") + f.message());
            shown.emplace(f.origin(), f.errorCode());
        });
    }
    void TearDown() override { setFailureDisplay(nullptr); }

    void note(const QString& what) { events << (inCall ? QStringLiteral("in ") + what : what); }
    template <typename F> void call(F f)
    {
        inCall = true;
        try {
            f();
        } catch (...) {
            inCall = false;
            throw;
        }
        inCall = false;
    }
    bool saw(const QString& what) const { return events.contains(what); }
    bool waitFor(const QString& what)
    {
        return spinUntil([&] { return saw(what); });
    }
    void openTo(const QString& address, quint16 port = 23)
    {
        socket.setAddress(address);
        socket.setPort(port);
        call([&] { socket.open(); });
    }
    QString openFailure(const QString& address)
    {
        try {
            openTo(address);
        } catch (const Failure& f) {
            return f.message();
        }
        return QStringLiteral("(no failure)");
    }
    // Connects to a fresh IPv4 listener and returns the router's side of the connection.
    Peer connected(LoopbackPort& router)
    {
        openTo(QStringLiteral("127.0.0.1"), router.port());
        EXPECT_TRUE(waitFor(QStringLiteral("connect")));
        return router.accept();
    }

    ClientSocket socket;
    QStringList events;
    // What the failure display was given last, beside its message.
    std::optional<std::pair<Failure::Origin, int>> shown;
    QByteArray received;
    bool inCall = false;
};

using Events = QStringList;

TEST_F(ClientSocketTest, ConnectArrivesAsItsOwnEvent)
{
    LoopbackPort router(AF_INET, 4);
    openTo(QStringLiteral("127.0.0.1"), router.port());
    EXPECT_EQ(events, Events{});
    ASSERT_TRUE(waitFor(QStringLiteral("connect")));
    drainPosted();
    EXPECT_EQ(events, Events{QStringLiteral("connect")});
}

// Both links run on this socket: a line, or a step of an SSH handshake, goes out at once.
TEST_F(ClientSocketTest, TheConnectionSendsWithoutNaglesDelay)
{
    LoopbackPort router(AF_INET, 4);
    Peer peer = connected(router);
    ASSERT_TRUE(peer.valid());
    const qintptr fd = socket.takeDescriptor();
    ASSERT_NE(fd, -1);
    int noDelay = 0;
    socklen_t length = sizeof noDelay;
    ASSERT_EQ(::getsockopt(int(fd), IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
    EXPECT_NE(noDelay, 0);
    ::close(int(fd));
}

TEST_F(ClientSocketTest, ConnectsToIpv6LoopbackWithThePortInTheText)
{
    LoopbackPort router(AF_INET6, 4);
    if (!router.valid())
        GTEST_SKIP() << "no IPv6 loopback here";
    openTo(QStringLiteral("[::1]:%1").arg(router.port()), 1);
    ASSERT_TRUE(waitFor(QStringLiteral("connect")));
    EXPECT_TRUE(router.accept().valid());
}

TEST_F(ClientSocketTest, RefusalIsAFailureEventThenTheAsyncMessage)
{
    LoopbackPort nobody(AF_INET, -1);
    openTo(QStringLiteral("127.0.0.1:%1").arg(nobody.port()));
    EXPECT_EQ(events, Events{});
    ASSERT_TRUE(waitFor(QStringLiteral("display Asynchronous socket error 10061")));
    drainPosted();
    EXPECT_EQ(events, (Events{QStringLiteral("error 10061"),
                              QStringLiteral("display Asynchronous socket error 10061")}));
    EXPECT_EQ(shown, std::make_pair(Failure::Origin::SocketNotification, 10061));

    // Nothing of the failed attempt lingers into the next one.
    events.clear();
    LoopbackPort router(AF_INET, 4);
    openTo(QStringLiteral("127.0.0.1"), router.port());
    ASSERT_TRUE(waitFor(QStringLiteral("connect")));
    EXPECT_EQ(events, Events{QStringLiteral("connect")});
}

TEST_F(ClientSocketTest, ClearedErrorCodeRaisesNothing)
{
    socket.onError = [this](int& code) {
        note(QStringLiteral("error %1").arg(code));
        code = 0;
    };
    LoopbackPort nobody(AF_INET, -1);
    openTo(QStringLiteral("127.0.0.1"), nobody.port());
    ASSERT_TRUE(waitFor(QStringLiteral("error 10061")));
    drainPosted();
    EXPECT_EQ(events, Events{QStringLiteral("error 10061")});
}

TEST_F(ClientSocketTest, UnusableAddressDisconnectsThenFailsOutOfOpen)
{
    struct Row {
        const char* address;
        QString message;
    };
    const Row rows[] = {
        {"", QStringLiteral("アドレスが入力されていません")},
        {"localhost", QStringLiteral("アドレスが正しくありません: localhost")},
        {"1.2.3", QStringLiteral("アドレスが正しくありません: 1.2.3")},
    };
    for (const Row& row : rows) {
        events.clear();
        EXPECT_EQ(openFailure(QString::fromUtf8(row.address)), row.message) << row.address;
        drainPosted();
        EXPECT_EQ(events, Events{QStringLiteral("in disconnect")}) << row.address;
    }
}

TEST_F(ClientSocketTest, RouterDataComesBeforeItsDisconnect)
{
    LoopbackPort router(AF_INET, 4);
    Peer peer = connected(router);
    // More than one readable event takes, with NULs and every byte value.
    QByteArray log(3 * 1024 * 1024 + 7, '\0');
    for (qsizetype i = 0; i < log.size(); ++i)
        log[i] = char(i * 31 % 256);
    peer.sendAll(log);
    peer.closeNow();
    ASSERT_TRUE(waitFor(QStringLiteral("disconnect")));
    drainPosted();
    EXPECT_EQ(received, log);
    EXPECT_EQ(events.count(QStringLiteral("disconnect")), 1);
    EXPECT_EQ(events.last(), QStringLiteral("disconnect"));
    EXPECT_FALSE(events.contains(QStringLiteral("in disconnect")));

    // After the end, close has nothing to do.
    call([&] { socket.close(); });
    drainPosted();
    EXPECT_EQ(events.last(), QStringLiteral("disconnect"));
}

TEST_F(ClientSocketTest, CloseRunsDisconnectInsideAndSilencesTheConnection)
{
    LoopbackPort router(AF_INET, 4);
    Peer peer = connected(router);
    peer.sendAll("late data");
    peer.closeNow();
    call([&] { socket.close(); });
    EXPECT_EQ(events, (Events{QStringLiteral("connect"), QStringLiteral("in disconnect")}));
    drainPosted();
    EXPECT_EQ(events.size(), 2);
}

TEST_F(ClientSocketTest, CloseCancelsADisconnectAlreadyPosted)
{
    LoopbackPort router(AF_INET, 4);
    Peer peer = connected(router);
    // The router's end is posted right after this read; the close queued here comes first.
    socket.onRead = [this] {
        received += socket.receiveAll();
        note(QStringLiteral("read"));
        QMetaObject::invokeMethod(
            &socket, [this] { call([&] { socket.close(); }); }, Qt::QueuedConnection);
    };
    peer.sendAll("x");
    peer.closeNow();
    ASSERT_TRUE(waitFor(QStringLiteral("in disconnect")));
    drainPosted();
    drainPosted();
    EXPECT_EQ(events, (Events{QStringLiteral("connect"), QStringLiteral("read"),
                              QStringLiteral("in disconnect")}));
    EXPECT_EQ(received, QByteArray("x"));
}

TEST_F(ClientSocketTest, ClosingAPendingAttemptLetsItRunToItsTimeout)
{
    // An accept queue that is already full makes the kernel drop further SYNs unanswered.
    LoopbackPort router(AF_INET, 0);
    Fd queued = connectLoopback(router.port());
    ASSERT_GE(queued.get(), 0);
    socket.setConnectTimeoutForTest(300);
    openTo(QStringLiteral("127.0.0.1"), router.port());
    call([&] { socket.close(); });
    drainPosted();
    EXPECT_EQ(events, Events{});
    ASSERT_TRUE(waitFor(QStringLiteral("display Asynchronous socket error 10060")));
    EXPECT_EQ(events, (Events{QStringLiteral("error 10060"),
                              QStringLiteral("display Asynchronous socket error 10060")}));
    EXPECT_EQ(shown, std::make_pair(Failure::Origin::SocketNotification, 10060));
}

TEST_F(ClientSocketTest, SendWithoutConnectionDoesNothing)
{
    call([&] { socket.send("before any open"); });
    LoopbackPort router(AF_INET, 0);
    Fd queued = connectLoopback(router.port());
    openTo(QStringLiteral("127.0.0.1"), router.port());
    call([&] { socket.send("while pending"); });
    drainPosted();
    EXPECT_EQ(events, Events{});
}

TEST_F(ClientSocketTest, SendDeliversEveryByteEvenWhenTheKernelIsFull)
{
    LoopbackPort router(AF_INET, 4);
    Peer peer = connected(router);
    QByteArray bytes(8 * 1024 * 1024, '\0');
    for (qsizetype i = 0; i < bytes.size(); ++i)
        bytes[i] = char(i % 251);
    call([&] {
        socket.send(bytes.left(5 * 1024 * 1024));
        socket.send(QByteArray());
        socket.send(bytes.mid(5 * 1024 * 1024));
    });
    QByteArray arrived;
    EXPECT_TRUE(spinUntil([&] {
        arrived += peer.takeAvailable();
        return arrived.size() >= bytes.size();
    }));
    EXPECT_EQ(arrived, bytes);
    EXPECT_EQ(events, Events{QStringLiteral("connect")});
}

TEST_F(ClientSocketTest, SendRefusedAtOnceFailsInsideThenDisconnectsThenRaises)
{
    LoopbackPort router(AF_INET, 4);
    Peer peer = connected(router);
    peer.resetNow();
    QString raised;
    try {
        call([&] { socket.send("password\r"); });
    } catch (const Failure& f) {
        raised = f.message();
    }
    EXPECT_EQ(raised, QStringLiteral("Socket error 10054 on send"));
    drainPosted();
    EXPECT_EQ(events, (Events{QStringLiteral("connect"), QStringLiteral("in error 10054"),
                              QStringLiteral("in disconnect")}));
}

TEST_F(ClientSocketTest, ResetByTheRouterIsAFailureEvent)
{
    LoopbackPort router(AF_INET, 4);
    Peer peer = connected(router);
    peer.resetNow();
    ASSERT_TRUE(waitFor(QStringLiteral("display Asynchronous socket error 10054")));
    drainPosted();
    EXPECT_EQ(events, (Events{QStringLiteral("connect"), QStringLiteral("error 10054"),
                              QStringLiteral("display Asynchronous socket error 10054")}));
    // The failed connection is gone: close and send find nothing to act on.
    call([&] {
        socket.close();
        socket.send("x");
    });
    EXPECT_EQ(events.size(), 3);
}

TEST_F(ClientSocketTest, AFailingHandlerReachesTheDisplay)
{
    socket.onConnect = [] { throw Failure(QStringLiteral("handler failed")); };
    LoopbackPort router(AF_INET, 4);
    openTo(QStringLiteral("127.0.0.1"), router.port());
    EXPECT_TRUE(waitFor(QStringLiteral("display handler failed")));
}

TEST(WinsockError, UsesTheWindowsNumbers)
{
    const std::pair<int, int> rows[] = {
        {ECONNREFUSED, 10061}, {ETIMEDOUT, 10060}, {ENETUNREACH, 10051},  {EHOSTUNREACH, 10065},
        {ECONNRESET, 10054},   {EPIPE, 10054},     {ECONNABORTED, 10053}, {EADDRNOTAVAIL, 10049},
        {EACCES, 10013},       {EIO, 10107},
    };
    for (const auto& [posix, winsock] : rows)
        EXPECT_EQ(winsockError(posix), winsock) << posix;
}
} // namespace
