// The fetch: the state machine of one conversation with the router, driven by the socket's
// notifications and the one wait.
#pragma once

#include "fetch/AwaitSearch.h"
#include "link/ConsoleProtocol.h"
#include "link/SshHostKey.h"

#include <QByteArray>
#include <QString>

class ClockApi;
class FetchWindow;
class LinkApi;
class LogTarget;
class TimerApi;
class Trace;
enum class LoginRefusal;

enum class FetchStateValue : quint8 {
    Idle = 0,
    // Telnet's option negotiation.
    Negotiating,
    // The same state over a link that logs in itself (SSH): its handshake and login run, under
    // the link's own deadline, until it reports the console there.
    LinkLogin = Negotiating,
    WaitPassword,
    WaitPrompt1,
    WaitPrompt2,
    WaitPrompt3,
    ReceivingLog,
};

// The parts of RecvStr the login's trace shows, at the position an awaited text was found.
// From the first byte of the password prompt at position at to the end; all when at is -1.
QByteArray passwordPart(const QByteArray& text, qsizetype at);
// After the LF at position at to the end; all when at is -1.
QByteArray loginPart(const QByteArray& text, qsizetype at);
// How much of a log ended by silence is merged: the length of text up to and with its last
// line end (CR or LF); 0 when it holds none.
qsizetype wholeLinesLength(const QByteArray& text);

// The link and the timer must outlive the Fetch: it binds their notifications to its handlers
// and unbinds them when it goes; the window only observes (status, trace, the host key question).
// The log it receives goes to log. The conversation speaks as the link's console does (telnet's
// negotiation, or a shell's prompt), never looking at the address itself.
class Fetch {
public:
    // The clock measures how long a reply takes (the system's steady clock unless a test gives
    // its own).
    Fetch(FetchWindow& window, LogTarget& log, Trace& trace, LinkApi& link, TimerApi& timer);
    Fetch(FetchWindow& window, LogTarget& log, Trace& trace, LinkApi& link, TimerApi& timer,
          const ClockApi& clock);
    ~Fetch();
    Fetch(const Fetch&) = delete;
    Fetch& operator=(const Fetch&) = delete;

    // The start button's click; the window's Button1Click hands it on.
    void start();
    // The link's notifications (the socket component's ClientSocket1Connect, ClientSocket1Read,
    // ClientSocket1Disconnect and ClientSocket1Error) and the wait's expiry (Timer1Timer).
    void onConnected();
    void onData();
    void onDisconnected();
    void onError(int& errorCode);
    void onWaitExpired();
    // A link that logs in itself (SSH): its steps for the trace, and its end before the console.
    void onLinkTrace(const QString& line);
    void onRefused(LoginRefusal refusal, const QString& detail);

    // The lines of the login: the password, then the console commands, each within the limit.
    void sendPassword();
    void sendConsoleLines();
    void sendConsoleColumns();
    void sendShowLog();

    // The bounds of one reply, that is of what comes between the start or a line we send and the
    // next line we send. Its size, every byte as it came: far above any router's "show log" (a
    // few MB), and low enough that the fetch's own copies fit in memory.
    static constexpr qsizetype maxReplyBytes = qsizetype(256) << 20;
    // Its length in time, from the start or the line sent on: ten times TimeOut1 (the longest
    // wait for its first byte) and 1200 times TimeOut2 (the longest gap between two arrivals),
    // 10.5 minutes at the default waits, and never less than 10 minutes. Only a router that keeps
    // sending reaches it: silence ends a reply by the wait.
    static qint64 replyTimeLimitMs(qint32 timeOut1, qint32 timeOut2);
    void setMaxReplyBytesForTest(qsizetype bytes) { maxReplyBytes_ = bytes; }

    FetchStateValue FetchState() const { return state_; }
    const QByteArray& RecvStr() const { return RecvStr_; }
    const QByteArray& LastRecvStr() const { return LastRecvStr_; }
    const QByteArray& NegoStr() const { return NegoStr_; }
    // The log of the last fetch ended by silence, not by the command prompt.
    bool logEndedBySilence() const { return logEndedBySilence_; }
    // The last fetch ended because the router's SSH host key is not stored and nobody was there
    // to look at it (an unattended run).
    bool hostKeyUnknown() const { return hostKeyUnknown_; }
    // The last fetch ended on a host key that is not the stored one: what was stored, where, and
    // what the server offered (kind Changed), else nullptr.
    const HostKeyQuestion* hostKeyChange() const
    {
        return hostKeyChange_.kind == HostKeyQuestion::Kind::Changed ? &hostKeyChange_ : nullptr;
    }

private:
    // The wait armed once the fetch has moved on to the next state.
    enum class NextWait { TimeOut1, TenTimesTimeOut1 };

    // One row per state, in the order of FetchStateValue: its data step and its expiry step, and
    // all that they read. Both handlers look the current state up here and nowhere else.
    struct StateRow {
        void (Fetch::*dataStep)(const StateRow&) = nullptr;   // null: nothing more (state 0)
        void (Fetch::*expiryStep)(const StateRow&) = nullptr; // null: nothing more (state 0)
        AwaitSearch Fetch::*awaited = nullptr; // the search for the awaited text; null: silence
        const char* waiting = nullptr;         // status text of a data step that has not found it
        const char* foundOnData = nullptr;   // status text and trace line when a data step finds it
        const char* foundOnExpiry = nullptr; // the same when the expiry step finds it
        FetchStateValue next = FetchStateValue::Idle;
        void (Fetch::*sendNext)() = nullptr; // the line sent on moving on; null: the option reply
        NextWait nextWait = NextWait::TimeOut1;
        const char* failureStatus = nullptr; // the expiry step without the awaited text: status
        const char* failureLine = nullptr;   // text and trace line
    };
    static const StateRow rows[];
    static const StateRow& rowOf(FetchStateValue state);

    void startLinkLogin(ConsoleProtocol& console);
    void takeArrival();
    void answerAtOnce(const ConsoleAnswer& answer);
    // Ends the fetch when the reply has outgrown its size or its time; true then.
    bool replyOutOfBounds();
    void endAtBound(const char* statusText, const QByteArray& traceText);
    void negotiatingData(const StateRow& row);
    void negotiatingExpiry(const StateRow& row);
    void waitPasswordData(const StateRow& row);
    void waitPasswordExpiry(const StateRow& row);
    void waitPrompt1Data(const StateRow& row);
    void waitPrompt1Expiry(const StateRow& row);
    void commandData(const StateRow& row);
    void commandExpiry(const StateRow& row);
    void receivingLogData(const StateRow& row);
    void receivingLogExpiry(const StateRow& row);
    // The awaited text came: the state's own texts, the next state, its line and its wait.
    void moveOn(const StateRow& row, const char* foundText);
    // The wait expired without it: the connection closed, then the state's failure texts.
    void failAtExpiry(const StateRow& row);
    qsizetype findAwaited(const StateRow& row);
    void leaveLogFile(const char* statusText, const char* traceText);
    void writeLog(bool repaintLast);

    // The wait.
    const char* waitRefusal() const; // the status text when a field holds no usable wait
    qint32 timeOut1();
    qint32 timeOut2();
    void stopWait();
    void armWait(quint32 length);
    void armTimeOut1();
    void armTenTimesTimeOut1();
    void armNextWait(const StateRow& row);

    void status(const char* utf8, bool repaintNow = true);
    void traceLine(const char* utf8);
    void dumpRecvStr();
    // An empty line, then text as it came, then a repaint of the trace window.
    void traceRaw(const QByteArray& text);
    void closeConnection();
    // The text as a line of the link's console, sent unless over the line limit.
    void sendConsoleLine(const QByteArray& text);
    void sendLine(const QByteArray& line);
    void emptyRecvStr();
    ConsoleProtocol& console();

    FetchWindow& window_;
    LogTarget& log_;
    Trace& trace_;
    LinkApi& link_;
    TimerApi& timer_;
    const ClockApi& clock_;

    FetchStateValue state_ = FetchStateValue::Idle;
    QByteArray RecvStr_;
    QByteArray LastRecvStr_;
    QByteArray NegoStr_;
    bool logEndedBySilence_ = false;
    // The last usable waits of the fields.
    qint32 timeOut1_ = 0;
    qint32 timeOut2_ = 0;
    bool hostKeyUnknown_ = false;
    HostKeyQuestion hostKeyChange_;
    qsizetype maxReplyBytes_ = maxReplyBytes;
    qint64 replyStartedMs_ = 0; // when RecvStr was last emptied
    // Every byte received since then, as it came: NULs and telnet commands count too, though
    // RecvStr does not keep them.
    qsizetype replyBytes_ = 0;

    AwaitSearch passwordSearch_;
    AwaitSearch promptSearch_;
    AwaitSearch lineFeedSearch_;
};
