// Fakes of the window, the log file, the socket and the wait that write every effect into one
// ordered log.
#pragma once

#include "fetch/FetchWindow.h"
#include "fetch/LogTarget.h"
#include "link/LinkApi.h"
#include "link/ShellConsole.h"
#include "link/TelnetConsole.h"
#include "platform/ClockApi.h"
#include "platform/Cp932.h"
#include "platform/Failure.h"
#include "platform/TimerApi.h"
#include "trace/Trace.h"

#include "TestSupport.h"

#include <QStringList>
#include <memory>
#include <utility>

// One log for all fakes, so that a test can check the order of effects across them.
using EventLog = QStringList;

// A line as it goes to the router: its text, CR and NUL.
inline QByteArray wireLine(const QByteArray& text)
{
    return text + QByteArray("\r\0", 2);
}

inline QString sentEvent(const QByteArray& bytes)
{
    return QStringLiteral("send:") + QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Logs what the trace gained with each change ("trace:" and the text), and each clear.
inline void followTrace(Trace& trace, EventLog& log)
{
    auto shown = std::make_shared<qsizetype>(0);
    auto resets = std::make_shared<quint64>(trace.resets());
    trace.onChanged = [&trace, &log, shown, resets] {
        if (trace.resets() != *resets) {
            *resets = trace.resets();
            *shown = 0;
            log << QStringLiteral("trace-clear");
        }
        if (trace.text().size() > *shown) {
            log << QStringLiteral("trace:") + Cp932::toUnicode(trace.text().mid(*shown));
            *shown = trace.text().size();
        }
    };
}

class FakeWindow : public FetchWindow {
public:
    explicit FakeWindow(EventLog& log) : log_(log) {}

    void setStatusText(const QString& text, bool repaintNow) override
    {
        if (!throwOnStatus.isEmpty() && text == throwOnStatus) {
            throwOnStatus.clear();
            throw Failure(QStringLiteral("status failed"));
        }
        status = text;
        log_ << QStringLiteral("status:%1:%2").arg(text, repaintNow ? "repaint" : "no-repaint");
    }
    void setStartButtonEnabled(bool enabled) override
    {
        buttonEnabled = enabled;
        log_ << (enabled ? QStringLiteral("button:on") : QStringLiteral("button:off"));
    }
    void repaintTrace() override { log_ << QStringLiteral("trace-repaint"); }
    QString address() const override { return addressText; }
    QString password() const override { return passwordText; }
    qint32 timeOut1() const override { return t1; }
    qint32 timeOut2() const override { return t2; }
    bool autoMode() const override { return automatic; }
    void closeMainWindow() override { log_ << QStringLiteral("close-window"); }

    QString addressText = QStringLiteral("127.0.0.1");
    QString passwordText = QStringLiteral("secret");
    qint32 t1 = 3000;
    qint32 t2 = 500;
    bool automatic = false;
    // Setting this status text raises a failure once, ending the handler there.
    QString throwOnStatus;
    QString status;
    bool buttonEnabled = true;

private:
    EventLog& log_;
};

// The log file the received logs would be merged into.
class FakeLogFile : public LogTarget {
public:
    explicit FakeLogFile(EventLog& log) : log_(log) {}

    bool logReceived(const QByteArray& text, bool endedBySilence) override
    {
        if (endedBySilence && !joinsUp) {
            log_ << QStringLiteral("no-join:") + Cp932::toUnicode(text);
            return false;
        }
        merged << text;
        log_ << QStringLiteral("merge");
        if (mergeFails)
            throw Failure(QStringLiteral("cannot write"));
        return true;
    }

    bool mergeFails = false;
    // Whether the log file joins up with the received log (false: a separator, which the merge
    // of a log ended by silence refuses).
    bool joinsUp = true;
    QList<QByteArray> merged;

private:
    EventLog& log_;
};

// A link whose arrivals and notifications the test gives by hand; its consoles are the real ones.
class FakeSocket : public LinkApi {
public:
    explicit FakeSocket(EventLog& log) : log_(log) {}

    void setAddress(const QString& address) override
    {
        log_ << QStringLiteral("address:") + address;
    }
    void setPort(quint16 port) override { log_ << QStringLiteral("port:%1").arg(port); }
    void open() override
    {
        log_ << QStringLiteral("open");
        if (openFails) {
            onDisconnect();
            throw Failure(QStringLiteral("no address"));
        }
    }
    QByteArray receiveAll() override { return std::exchange(pending, {}); }
    void send(const QByteArray& bytes) override { log_ << sentEvent(bytes); }
    // A link that logs in itself (SSH), its console a shell's, as the window's link chooses for
    // ssh:// addresses.
    ConsoleProtocol& console() override
    {
        return sshLink ? static_cast<ConsoleProtocol&>(shell) : telnet;
    }
    void setPassword(const QByteArray& password) override
    {
        log_ << QStringLiteral("password:") + QString::fromUtf8(password);
    }
    void close() override
    {
        log_ << QStringLiteral("close");
        if (connected) {
            connected = false;
            onDisconnect();
        }
    }

    // The connected notification, the socket now holding an open connection.
    void accept()
    {
        connected = true;
        onConnect();
    }
    void arrive(const QByteArray& bytes)
    {
        pending += bytes;
        onRead();
    }

    bool connected = false;
    bool openFails = false;
    bool sshLink = false;
    QByteArray pending;
    TelnetConsole telnet;
    ShellConsole shell;

private:
    EventLog& log_;
};

// A wait that keeps the timer's rule of fresh countdowns; its expiry is fired by hand.
class FakeTimer : public TimerApi {
public:
    explicit FakeTimer(EventLog& log) : log_(log) {}

    void setInterval(quint32 ms) override
    {
        log_ << QStringLiteral("timer:interval=%1").arg(ms);
        if (ms != interval_ && enabled_)
            ++freshCountdowns;
        interval_ = ms;
    }
    quint32 interval() const override { return interval_; }
    void setEnabled(bool enabled) override
    {
        log_ << (enabled ? QStringLiteral("timer:start") : QStringLiteral("timer:stop"));
        if (enabled && !enabled_)
            ++freshCountdowns;
        enabled_ = enabled;
    }
    bool enabled() const override { return enabled_; }

    void fire() { onTimer(); }

    int freshCountdowns = 0;

private:
    EventLog& log_;
    quint32 interval_ = 0;
    bool enabled_ = false;
};

// A clock that moves only when the test moves it.
class FakeClock : public ClockApi {
public:
    qint64 nowMs() const override { return now; }
    qint64 now = 1000;
};
