// A Fetch wired to the fakes, with helpers that drive a fetch that goes well to any state.
#pragma once

#include "FetchFakes.h"
#include "fetch/Fetch.h"

#include <gtest/gtest.h>
#include <ostream>

// Tests name the states by their enum.
using State = FetchStateValue;

inline std::ostream& operator<<(std::ostream& os, FetchStateValue state)
{
    static const char* const names[] = {"Idle",        "Negotiating", "WaitPassword", "WaitPrompt1",
                                        "WaitPrompt2", "WaitPrompt3", "ReceivingLog"};
    return os << names[quint8(state)];
}

// The router's side of a fetch that goes well.
namespace Router {
inline const QByteArray options = QByteArray::fromHex("FFFD18FFFD20");
inline const QByteArray optionReply = QByteArray::fromHex("FFFC18FFFC20");
inline const QByteArray passwordPrompt = "\r\nPassword: ";
inline const QByteArray loggedIn = "\r\nWelcome\r\n> ";
inline const QByteArray prompt = "\r\n> ";
} // namespace Router

inline QStringList arm(quint32 length)
{
    return {"timer:stop", QStringLiteral("timer:interval=%1").arg(length), "timer:start"};
}

inline QString status(const char* utf8, bool repaint = true)
{
    return QStringLiteral("status:%1:%2")
        .arg(QString::fromUtf8(utf8), repaint ? "repaint" : "no-repaint");
}

inline QString traced(const QByteArray& cp932)
{
    return QStringLiteral("trace:") + Cp932::toUnicode(cp932);
}

inline QString traced(const char* utf8)
{
    return QStringLiteral("trace:") + QString::fromUtf8(utf8);
}

inline QString hexOf(const QByteArray& bytes)
{
    return QStringLiteral("trace:") + QString::fromLatin1(bytes.toHex(' ').toUpper()) + ' ';
}

// After every state change of a good fetch the trace ends without CR LF.
inline QStringList expiryStart(qsizetype n)
{
    return {traced("\r\nタイムアウト"), "timer:stop",
            traced(QStringLiteral("\r\n受信バイト数: %1").arg(n).toUtf8().constData())};
}

inline QStringList dump(const QByteArray& bytes)
{
    QStringList d = {traced("\r\n受信文字列:")};
    if (!bytes.isEmpty())
        d << hexOf(bytes);
    return d;
}

// What TraceLine adds: the text and CR LF after a line end, CR LF and the text otherwise.
inline QString lineAdded(const char* utf8, bool afterLineEnd = false)
{
    const QString text = QString::fromUtf8(utf8);
    return QStringLiteral("trace:") + (afterLineEnd ? text + "\r\n" : "\r\n" + text);
}

// An option reply traced after its "telnetネゴシエーション受信" line, then sent.
inline QStringList replyTraced(const QByteArray& reply)
{
    return {traced("\r\ntelnetネゴシエーション受信"),
            traced("\r\n"),
            traced("送信文字列:\r\n"),
            hexOf(reply),
            "trace-repaint",
            sentEvent(reply)};
}

// The expiry that ends state 1 with the option reply, in a trace that ends with a line end.
inline QStringList optionReplySent(const QByteArray& received, const QByteArray& reply)
{
    const QString count = QStringLiteral("trace:受信バイト数: %1\r\n").arg(received.size());
    return QStringList{
               traced("タイムアウト\r\n"), "timer:stop",    count,
               traced("受信文字列:\r\n"),  hexOf(received), status("telnetネゴシエーション受信")}
           << replyTraced(reply);
}

// The close of an open connection and the disconnection inside it.
inline QStringList closed(bool afterLineEnd = false)
{
    return {"close", lineAdded("終了のため切断しました", afterLineEnd), "trace-repaint",
            status("終了しました"), "button:on"};
}

// A Fetch with its fakes; tests that need many fresh fetches make their own.
struct FetchRig {
    FetchRig() { followTrace(trace, log); }

    // The effects since the last call.
    QStringList take() { return std::exchange(log, {}); }

    // Runs a fetch that goes well up to the given state (Negotiating on), then forgets the
    // effects.
    void toState(FetchStateValue state)
    {
        fetch.start();
        socket.accept();
        const QByteArray arrivals[] = {Router::passwordPrompt, Router::loggedIn, Router::prompt,
                                       Router::prompt};
        if (state >= State::WaitPassword) {
            socket.arrive(Router::options);
            timer.fire();
        }
        // Each reply moves the fetch on by one state, from WaitPassword to ReceivingLog.
        for (quint8 s = quint8(State::WaitPrompt1); s <= quint8(state); ++s)
            socket.arrive(arrivals[s - quint8(State::WaitPrompt1)]);
        EXPECT_EQ(fetch.FetchState(), state);
        take();
    }

    EventLog log;
    Trace trace;
    FakeWindow window{log};
    FakeLogFile logFile{log};
    FakeSocket socket{log};
    FakeTimer timer{log};
    FakeClock clock;
    Fetch fetch{window, logFile, trace, socket, timer, clock};
};

class FetchTest : public ::testing::Test, public FetchRig {};
