// A Fetch wired to the fakes, with helpers that drive a fetch that goes well to any state.
#pragma once

#include "FetchFakes.h"
#include "fetch/Fetch.h"

#include <gtest/gtest.h>

// The router's side of a fetch that goes well.
namespace Router
{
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

// A Fetch with its fakes; tests that need many fresh fetches make their own.
struct FetchRig {
    FetchRig() { followTrace(trace, log); }

    // The effects since the last call.
    QStringList take() { return std::exchange(log, {}); }

    // Runs a fetch that goes well up to the given state (1 to 6), then forgets the effects.
    void toState(int state)
    {
        fetch.Button1Click();
        socket.accept();
        const QByteArray arrivals[] = {Router::passwordPrompt, Router::loggedIn, Router::prompt,
                                       Router::prompt};
        if (state >= 2) {
            socket.arrive(Router::options);
            timer.fire();
        }
        for (int s = 3; s <= state; ++s)
            socket.arrive(arrivals[s - 3]);
        EXPECT_EQ(fetch.FetchState(), state);
        take();
    }

    EventLog log;
    Trace trace;
    FakeWindow window{log};
    FakeSocket socket{log};
    FakeTimer timer{log};
    Fetch fetch{window, trace, socket, timer};
};

class FetchTest : public ::testing::Test, public FetchRig {
};
