// The client socket's contracts on Winsock: connect, refusal as 10061, data in pieces, data
// before the end, and a close from our side that runs the disconnection inside itself.
#include "TestSupport.h"
#include "platform/ClientSocket.h"
#include "platform/Failure.h"
#include "platform/Guard.h"
#include "platform/NativeSocket.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {

bool started = [] {
    WSADATA data;
    return WSAStartup(MAKEWORD(2, 2), &data) == 0;
}();

// Lets every event posted so far run: a queued marker is delivered after them.
void drainEvents()
{
    bool reached = false;
    QObject marker;
    QMetaObject::invokeMethod(
        &marker, [&] { reached = true; }, Qt::QueuedConnection);
    runEventsUntil([&] { return reached; }, 10000);
}

// A plain blocking Winsock peer on 127.0.0.1.
class Peer {
public:
    Peer()
    {
        listener_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(listener_, 1);
        int length = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length);
        port_ = ntohs(a.sin_port);
    }
    ~Peer()
    {
        hangUp();
        closesocket(listener_);
    }
    quint16 port() const { return port_; }
    // The listener goes: a connection to the port is then refused.
    void stopListening()
    {
        closesocket(listener_);
        listener_ = INVALID_SOCKET;
    }
    bool accept()
    {
        peer_ = ::accept(listener_, nullptr, nullptr);
        return peer_ != INVALID_SOCKET;
    }
    void send(const QByteArray& bytes) { ::send(peer_, bytes.constData(), int(bytes.size()), 0); }
    QByteArray receive(qsizetype size)
    {
        QByteArray got;
        char chunk[256];
        while (got.size() < size) {
            const int n = ::recv(peer_, chunk, int(sizeof chunk), 0);
            if (n <= 0)
                break;
            got.append(chunk, n);
        }
        return got;
    }
    void hangUp()
    {
        if (peer_ != INVALID_SOCKET)
            closesocket(peer_);
        peer_ = INVALID_SOCKET;
    }

private:
    SOCKET listener_ = INVALID_SOCKET;
    SOCKET peer_ = INVALID_SOCKET;
    quint16 port_ = 0;
};

class Winsock : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        setFailureDisplay([this](const Failure& f) {
            events << QStringLiteral("failure ") + f.message();
            shownCode = f.errorCode();
        });
        socket.onConnect = [this] { events << QStringLiteral("connect"); };
        socket.onRead = [this] { received += socket.receiveAll(); };
        socket.onDisconnect = [this] { events << QStringLiteral("disconnect"); };
        socket.onError = [this](int& code) { events << QStringLiteral("error %1").arg(code); };
        socket.setAddress(QStringLiteral("127.0.0.1"));
        socket.setPort(peer.port());
    }
    void TearDown() override { setFailureDisplay(nullptr); }
    bool until(const QString& event)
    {
        return runEventsUntil([&] { return events.contains(event); }, 10000);
    }
    void connectPeer()
    {
        socket.open();
        ASSERT_TRUE(peer.accept());
        ASSERT_TRUE(until(QStringLiteral("connect")));
    }

    Peer peer;
    ClientSocket socket;
    QStringList events;
    int shownCode = 0; // the number the failure display was given last
    QByteArray received;
};

TEST_F(Winsock, ConnectsAndSends)
{
    connectPeer();
    socket.send("show log\r");
    EXPECT_EQ(peer.receive(9), "show log\r");
    EXPECT_EQ(events, QStringList{"connect"});
}

TEST_F(Winsock, RefusalArrivesAsAnEventWithTheWinsockNumber)
{
    peer.stopListening();
    socket.open();
    EXPECT_TRUE(events.isEmpty()) << "the open itself returns at once";
    ASSERT_TRUE(until(QStringLiteral("failure Asynchronous socket error 10061")));
    EXPECT_EQ(events, QStringList({"error 10061", "failure Asynchronous socket error 10061"}));
    EXPECT_EQ(shownCode, 10061);
}

TEST_F(Winsock, DataInPiecesAndAllOfItBeforeTheEnd)
{
    connectPeer();
    peer.send("Pass");
    ASSERT_TRUE(runEventsUntil([&] { return received == "Pass"; }, 10000));
    peer.send("word: ");
    ASSERT_TRUE(runEventsUntil([&] { return received == "Password: "; }, 10000));
    const QByteArray tail(200000, 'x');
    peer.send(tail);
    peer.hangUp();
    ASSERT_TRUE(until(QStringLiteral("disconnect")));
    EXPECT_EQ(received, "Password: " + tail);
    EXPECT_EQ(events, QStringList({"connect", "disconnect"}));
}

TEST_F(Winsock, CloseRunsTheDisconnectionInsideAndNothingAfter)
{
    connectPeer();
    socket.close();
    EXPECT_EQ(events, QStringList({"connect", "disconnect"}));
    socket.close();
    peer.send("late");
    drainEvents();
    EXPECT_EQ(events, QStringList({"connect", "disconnect"}));
    EXPECT_TRUE(received.isEmpty());
}

TEST_F(Winsock, CloseWhilePendingDoesNothing)
{
    socket.open();
    socket.close();
    EXPECT_TRUE(events.isEmpty());
    ASSERT_TRUE(peer.accept());
    EXPECT_TRUE(until(QStringLiteral("connect")));
}

TEST_F(Winsock, AnUnparsableAddressDisconnectsAndRaises)
{
    socket.setAddress(QStringLiteral("router.local"));
    EXPECT_THROW(socket.open(), std::exception);
    EXPECT_EQ(events, QStringList{"disconnect"});
}

} // namespace
