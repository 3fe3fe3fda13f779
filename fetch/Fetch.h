// The fetch: the state machine of one conversation with the router, driven by the socket's
// notifications and the one wait.
#pragma once

#include "fetch/AwaitSearch.h"
#include "fetch/TelnetFilter.h"

#include <QByteArray>

class FetchWindow;
class SocketApi;
class TimerApi;
class Trace;

enum class FetchStateValue : quint8 {
    Idle = 0,
    Negotiating,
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

// The socket and the timer must outlive the Fetch: it binds their notifications to its handlers
// (a window may bind them to its own handlers in turn) and unbinds them when it goes.
class Fetch {
public:
    Fetch(FetchWindow& window, Trace& trace, SocketApi& socket, TimerApi& timer);
    ~Fetch();
    Fetch(const Fetch&) = delete;
    Fetch& operator=(const Fetch&) = delete;

    // The start button's click; the window's Button1Click hands it on.
    void start();
    // The socket's notifications and the wait's expiry, which the window's ClientSocket1Connect,
    // ClientSocket1Read, ClientSocket1Disconnect, ClientSocket1Error and Timer1Timer hand on.
    void onConnected();
    void onData();
    void onDisconnected();
    void onError(int& errorCode);
    void onWaitExpired();

    // The lines of the login: the password, then the console commands, each within the limit.
    void sendPassword();
    void sendConsoleLines();
    void sendConsoleColumns();
    void sendShowLog();

    quint8 FetchState() const { return quint8(state_); }
    const QByteArray& RecvStr() const { return RecvStr_; }
    const QByteArray& LastRecvStr() const { return LastRecvStr_; }
    const QByteArray& NegoStr() const { return NegoStr_; }
    // The log of the last fetch ended by silence, not by the command prompt.
    bool logEndedBySilence() const { return logEndedBySilence_; }

private:
    // The texts of one of the two console-command states.
    struct CommandState {
        const char* waiting;
        const char* received;
        FetchStateValue next;
        void (Fetch::*sendNext)();
        const char* failureStatus;
        const char* failureLine;
    };
    static const CommandState waitPrompt2;
    static const CommandState waitPrompt3;

    void takeArrival();
    void refuseLaterRequests(const QList<TelnetCommand>& commands);
    void dataStep();
    void expiryStep();
    void negotiatingExpiry();
    void waitPasswordData();
    void waitPasswordExpiry();
    void passwordPromptReceived();
    void waitPrompt1Data();
    void waitPrompt1Expiry();
    void moveToConsoleLines(const char* receivedText);
    void commandData(const CommandState& s);
    void commandExpiry(const CommandState& s);
    void commandPromptReceived(const CommandState& s);
    void receivingLogData();
    void receivingLogExpiry();
    void leaveLogFile(const char* statusText, const char* traceText);
    void writeLog(bool repaintLast);

    // The wait.
    void stopWait();
    void armWait(quint32 length);
    void armTimeOut1();
    void armTenTimesTimeOut1();

    void status(const char* utf8, bool repaintNow = true);
    void traceLine(const char* utf8);
    void dumpRecvStr();
    void traceRecvStrRaw();
    void closeConnection();
    void sendLine(const QByteArray& line);
    void emptyRecvStr();
    bool promptInRecvStr();

    FetchWindow& window_;
    Trace& trace_;
    SocketApi& socket_;
    TimerApi& timer_;

    FetchStateValue state_ = FetchStateValue::Idle;
    QByteArray RecvStr_;
    QByteArray LastRecvStr_;
    QByteArray NegoStr_;
    // The connection's bytes as telnet: the text of state 1 without its commands, kept for state
    // 2, and from state 2 on every arrival before it reaches RecvStr.
    TelnetFilter telnet_;
    QByteArray negotiationText_;
    bool logEndedBySilence_ = false;

    AwaitSearch passwordSearch_;
    AwaitSearch promptSearch_;
    AwaitSearch lineFeedSearch_;
};
