// Fuzzes the conversation: arbitrary bytes in arbitrary pieces, expiries, connects, disconnects,
// socket errors and button presses in any order, through the fake socket and the fake wait.
#include "FetchFakes.h"
#include "FuzzCheck.h"
#include "fetch/Fetch.h"
#include "platform/Guard.h"

namespace {

// The fake socket with the one thing the conversation may not see out of turn: the attempt.
// Its notifications come only when the real socket could give them.
class FuzzSocket : public FakeSocket {
public:
    using FakeSocket::FakeSocket;
    void open() override
    {
        pending = false;
        FakeSocket::open();
        pending = !connected;
    }
    bool pending = false;
};

// Pieces the router sends, so that short inputs reach the later states.
const QByteArray tokens[] = {
    QByteArray::fromHex("FFFD18FFFD20"),
    "Password: ",
    "\r\n> ",
    "\r\nWelcome\r\n> ",
    "2026/12/18 09:00:01: PP[01] PPPoE Connect\r\n",
    QByteArray("\0", 1),
    QByteArray::fromHex("FFFA1801FFF0"),
    "\r\n",
    "> ",
    QByteArray::fromHex("FF"),
};
constexpr int tokenCount = sizeof tokens / sizeof tokens[0];
const int errorCodes[] = {10061, 10060, 10054, 10053, 10051, 10065};
const qint32 waits[] = {3000, 500, 0, 1, -1, 0x7FFFFFFF, 60000, 10};

struct Rig {
    Rig()
    {
        setFailureDisplay([this](const Failure&) { ++failures; });
    }

    EventLog log;
    Trace trace;
    FakeWindow window{log};
    FakeLogFile logFile{log};
    FuzzSocket socket{log};
    FakeTimer timer{log};
    Fetch fetch{window, logFile, trace, socket, timer};
    int failures = 0;
};

// Reads the input as a list of operations, each an opcode and its argument bytes.
class Script {
public:
    Script(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool done() const { return at_ >= size_; }
    uint8_t next() { return at_ < size_ ? data_[at_++] : 0; }
    QByteArray take(size_t n)
    {
        n = std::min(n, size_ - at_);
        QByteArray bytes(reinterpret_cast<const char*>(data_ + at_), qsizetype(n));
        at_ += n;
        return bytes;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

void arrive(Rig& rig, const QByteArray& bytes)
{
    if (rig.socket.connected)
        guarded([&] { rig.socket.arrive(bytes); });
}

// A refused or reset socket: the notification, the connection closed, then the layer's failure.
void socketError(Rig& rig, int code)
{
    if (!rig.socket.pending && !rig.socket.connected)
        return;
    guarded([&] {
        rig.socket.pending = false;
        int errorCode = code;
        rig.socket.onError(errorCode);
        rig.socket.close();
        throw Failure(QStringLiteral("Asynchronous socket error %1").arg(errorCode),
                      Failure::Origin::SocketNotification, errorCode);
    });
}

void configure(Rig& rig, uint8_t bits)
{
    rig.logFile.mergeFails = bits & 1;
    rig.window.automatic = bits & 2;
    rig.socket.openFails = bits & 4;
    rig.window.t1 = waits[(bits >> 3) & 7];
    rig.window.t2 = waits[(bits >> 5) & 7];
}

void step(Rig& rig, Script& script)
{
    switch (script.next() % 8) {
    case 0:
        arrive(rig, script.take(script.next()));
        break;
    case 1:
        arrive(rig, tokens[script.next() % tokenCount]);
        break;
    case 2:
        // The wait fires only while it runs and has a length.
        if (rig.timer.enabled() && rig.timer.interval() != 0)
            guarded([&] { rig.timer.fire(); });
        break;
    case 3:
        if (rig.socket.pending) {
            rig.socket.pending = false;
            guarded([&] { rig.socket.accept(); });
        }
        break;
    case 4:
        // The router closes: whatever it sent before has been delivered already.
        if (rig.socket.connected) {
            rig.socket.connected = false;
            guarded([&] { rig.socket.onDisconnect(); });
        }
        break;
    case 5:
        socketError(rig, errorCodes[script.next() % 6]);
        break;
    case 6:
        // Each start picks its link: telnet, or one that logs in itself with a shell's console.
        rig.socket.sshLink = script.next() & 1;
        if (rig.window.buttonEnabled)
            guarded([&] { rig.fetch.start(); });
        break;
    case 7:
        configure(rig, script.next());
        break;
    }
}

} // namespace

// A shell's console is never sent anything but the lines of the conversation: no telnet reply,
// whatever its bytes looked like.
bool onlyLinesSentOverSsh(const Rig& rig)
{
    if (!rig.socket.sshLink)
        return true;
    static const QStringList lines = {sentEvent("secret\r"), sentEvent("console lines infinity\r"),
                                      sentEvent("console columns 200\r"), sentEvent("show log\r")};
    for (const QString& event : rig.log) {
        if (event.startsWith("send:") && !lines.contains(event))
            return false;
    }
    return true;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Rig rig;
    Script script(data, size);
    while (!script.done()) {
        step(rig, script);
        FUZZ_CHECK(rig.fetch.FetchState() <= FetchStateValue::ReceivingLog);
        FUZZ_CHECK(onlyLinesSentOverSsh(rig));
        rig.log.clear();
        rig.logFile.merged.clear();
    }
    return 0;
}
