// The frame of a fetch: its start, the common steps of both handlers, the option negotiation,
// the other socket notifications and the wait.
#include "fetch/Fetch.h"

#include "fetch/DeleteNull.h"
#include "fetch/FetchWindow.h"
#include "fetch/NegoReply.h"
#include "fetch/StatusTexts.h"
#include "platform/Cp932.h"
#include "platform/SocketApi.h"
#include "platform/SshAddress.h"
#include "platform/TimerApi.h"
#include "trace/Trace.h"

#include <QCoreApplication>

Fetch::Fetch(FetchWindow& window, LogTarget& log, Trace& trace, SocketApi& socket, TimerApi& timer)
    : window_(window), log_(log), trace_(trace), socket_(socket), timer_(timer),
      passwordSearch_(QByteArray(Texts::passwordPrompt)),
      promptSearch_(QByteArray(Texts::commandPrompt)), lineFeedSearch_(QByteArrayLiteral("\n"))
{
    socket_.onConnect = [this] { onConnected(); };
    socket_.onRead = [this] { onData(); };
    socket_.onDisconnect = [this] { onDisconnected(); };
    socket_.onError = [this](int& errorCode) { onError(errorCode); };
    socket_.onTrace = [this](const QString& line) { onLinkTrace(line); };
    socket_.onRefused = [this](LoginRefusal refusal, const QString& detail) {
        onRefused(refusal, detail);
    };
    timer_.onTimer = [this] { onWaitExpired(); };
}

Fetch::~Fetch()
{
    socket_.onConnect = nullptr;
    socket_.onRead = nullptr;
    socket_.onDisconnect = nullptr;
    socket_.onError = nullptr;
    socket_.onTrace = nullptr;
    socket_.onRefused = nullptr;
    timer_.onTimer = nullptr;
}

void Fetch::start()
{
    // A wait that cannot expire would leave the fetch hanging for good, the start button grey.
    // Nothing of a fetch happens then: the trace, the state and the button stay as they are.
    if (const char* refusal = waitRefusal()) {
        status(refusal);
        traceLine(refusal);
        return;
    }
    timeOut1_ = window_.timeOut1();
    timeOut2_ = window_.timeOut2();
    window_.setStartButtonEnabled(false);
    trace_.clear();
    emptyRecvStr();
    telnet_.reset();
    negotiationText_.clear();
    negotiationBytes_.clear();
    logEndedBySilence_ = false;
    hostKeyUnknown_ = false;
    const QString address = window_.address();
    if (isSshAddress(address))
        return startOverSsh(address);
    state_ = FetchStateValue::Negotiating;
    // No stop first: a wait of the same length left running by the fetch before keeps its
    // countdown, as the timer does when given the same values again.
    timer_.setInterval(quint32(timeOut1()));
    timer_.setEnabled(true);
    status(Texts::negotiationStarted);
    socket_.setAddress(address);
    socket_.setPort(23);
    socket_.open();
}

// The SSH link negotiates and logs in by itself, under its own deadline (the host key question
// may take the user a while): no wait runs until it reports the console there.
void Fetch::startOverSsh(const QString& address)
{
    state_ = FetchStateValue::Negotiating;
    stopWait();
    status(Texts::sshStarted);
    socket_.setAddress(address);
    // SSH carries passwords in UTF-8 (RFC 4252), unlike the telnet console's code page.
    socket_.setPassword(window_.password().toUtf8());
    socket_.open();
}

void Fetch::onData()
{
    armWait(quint32(timeOut2()));
    LastRecvStr_ = socket_.receiveAll();
    takeArrival();
}

void Fetch::takeArrival()
{
    const qsizetype before = RecvStr_.size();
    QList<TelnetCommand> commands;
    if (state_ == FetchStateValue::Idle) {
        RecvStr_ += LastRecvStr_;
    } else if (state_ == FetchStateValue::Negotiating) {
        // The option reply is built from the requests as they came; only the text around them
        // is kept for later. The requests themselves are answered all at once, at the expiry.
        RecvStr_ += LastRecvStr_;
        negotiationBytes_ += LastRecvStr_;
        telnet_.feed(LastRecvStr_, negotiationText_, nullptr);
    } else {
        // A request after the option reply: the router negotiates in rounds, or changes its
        // mind. Its bytes are no text of the conversation.
        telnet_.feed(LastRecvStr_, RecvStr_, &commands);
    }
    // RecvStr never keeps a NUL, so only the bytes just appended can hold one.
    DeleteNull(RecvStr_, trace_, window_, before);
    if (!commands.isEmpty())
        refuseLaterRequests(commands);
    const StateRow& row = rowOf(state_);
    if (row.dataStep)
        (this->*row.dataStep)(row);
}

void Fetch::refuseLaterRequests(const QList<TelnetCommand>& commands)
{
    const QByteArray reply = refusalOf(commands);
    if (reply.isEmpty())
        return;
    QByteArray requests;
    for (const TelnetCommand& c : commands)
        requests += c.bytes;
    // Traced as the first reply is, received bytes first.
    traceLine(Texts::TraceOnly::received);
    trace_.TraceHex(requests);
    traceLine(Texts::negotiationReceived);
    trace_.TraceLine(QByteArray());
    traceLine(Texts::TraceOnly::sent);
    trace_.TraceHex(reply);
    window_.repaintTrace();
    sendLine(reply);
}

void Fetch::onWaitExpired()
{
    traceLine(Texts::TraceOnly::timeout);
    stopWait();
    DeleteNull(RecvStr_, trace_, window_);
    trace_.TraceLine(cp932Text(Texts::TraceOnly::bytesReceived) +
                     QByteArray::number(RecvStr_.size()));
    const StateRow& row = rowOf(state_);
    if (row.expiryStep)
        (this->*row.expiryStep)(row);
}

void Fetch::negotiatingData(const StateRow& row)
{
    // The requests are answered only once the router falls silent, at the expiry.
    status(row.waiting);
}

void Fetch::negotiatingExpiry(const StateRow& row)
{
    dumpRecvStr();
    if (RecvStr_.isEmpty()) {
        status(row.failureStatus);
        traceLine(row.failureLine);
        window_.repaintTrace();
        // While the attempt is pending the close does nothing and the state stays 1.
        closeConnection();
        return;
    }
    // Built from empty every time: the reply answers this fetch's requests only. It reads the
    // bytes as they came, as RecvStr has lost its NULs and with them every option 0 (BINARY).
    NegoStr_ = MakeNegoReply(std::exchange(negotiationBytes_, {}));
    status(row.foundOnExpiry);
    traceLine(row.foundOnExpiry);
    trace_.TraceLine(QByteArray());
    traceLine(Texts::TraceOnly::sent);
    trace_.TraceHex(NegoStr_);
    window_.repaintTrace();
    sendLine(NegoStr_);
    state_ = row.next;
    armNextWait(row);
    emptyRecvStr();
    // The text that came with the requests is what the router said in state 2 before its turn:
    // a password prompt sent together with the requests is answered now, not waited for. Its
    // NULs were traced already, as RecvStr lost them.
    RecvStr_ = std::exchange(negotiationText_, {});
    RecvStr_.removeIf([](char c) { return c == '\0'; });
    if (!RecvStr_.isEmpty())
        waitPasswordData(rowOf(state_));
}

void Fetch::onConnected()
{
    traceLine(Texts::connected);
    window_.repaintTrace();
    // The wait started with the fetch runs on: connecting counts against TimeOut1.
    status(Texts::connected);
    if (!socket_.logsIn())
        return;
    // Logged in already: the conversation goes on as after the password over telnet.
    state_ = FetchStateValue::WaitPrompt1;
    emptyRecvStr();
    armTimeOut1();
}

void Fetch::onLinkTrace(const QString& line)
{
    trace_.TraceLine(Cp932::fromUnicode(line));
    window_.repaintTrace();
}

namespace {
// libssh's reasons are English; the few whole sentences it has no variable part in are put in
// the user's words, with libssh's own after them for whoever searches for them.
const char* const libsshReasons[] = {
    QT_TRANSLATE_NOOP("libssh", "Socket error: disconnected"),
};

QString shownReason(const QString& detail)
{
    for (const char* reason : libsshReasons) {
        if (detail == QLatin1String(reason)) {
            const QString words = QCoreApplication::translate("libssh", reason);
            return words == detail ? detail : words + QStringLiteral(" (") + detail + u')';
        }
    }
    return detail;
}
} // namespace

void Fetch::onRefused(LoginRefusal refusal, const QString& detail)
{
    static constexpr std::pair<LoginRefusal, const char*> texts[] = {
        {LoginRefusal::HostKeyUnknown, Texts::hostKeyUnknown},
        {LoginRefusal::HostKeyDeclined, Texts::hostKeyDeclined},
        {LoginRefusal::HostKeyChanged, Texts::hostKeyChanged},
        {LoginRefusal::HostKeyUnchecked, Texts::hostKeyUnchecked},
        {LoginRefusal::LoginRefused, Texts::sshLoginFailed},
        {LoginRefusal::NoShell, Texts::sshNoShell},
        {LoginRefusal::HungUp, Texts::sshHungUp},
        {LoginRefusal::ProtocolFailed, Texts::sshFailed}};
    const char* text = Texts::sshFailed;
    for (const auto& [kind, words] : texts) {
        if (kind == refusal)
            text = words;
    }
    // Like any failed run, an unattended one stays open showing why.
    hostKeyUnknown_ = refusal == LoginRefusal::HostKeyUnknown;
    state_ = FetchStateValue::Idle;
    stopWait();
    traceLine(Texts::TraceOnly::error);
    traceLine(text);
    if (!detail.isEmpty())
        trace_.TraceLine(Cp932::fromUnicode(shownReason(detail)));
    window_.repaintTrace();
    status(text);
    window_.setStartButtonEnabled(true);
}

void Fetch::onDisconnected()
{
    traceLine(Texts::TraceOnly::disconnected);
    window_.repaintTrace();
    // An SSH server that ends the session before its console said a word hung up on us.
    const bool beforeConsole =
        socket_.logsIn() && state_ == FetchStateValue::WaitPrompt1 && RecvStr_.isEmpty();
    status(beforeConsole ? Texts::sshHungUp : Texts::ended);
    state_ = FetchStateValue::Idle;
    window_.setStartButtonEnabled(true);
    // The wait is left alone; if it runs it expires later in state 0 and only traces.
}

void Fetch::onError(int& errorCode)
{
    // The code stays as it came: the socket layer raises its failure with it afterwards.
    Q_UNUSED(errorCode);
    state_ = FetchStateValue::Idle;
    stopWait();
    traceLine(Texts::TraceOnly::error);
    window_.repaintTrace();
    status(Texts::errorOccurred);
    window_.setStartButtonEnabled(true);
}

void Fetch::stopWait()
{
    timer_.setEnabled(false);
}

void Fetch::armWait(quint32 length)
{
    timer_.setEnabled(false);
    timer_.setInterval(length);
    timer_.setEnabled(true);
}

void Fetch::armTimeOut1()
{
    armWait(quint32(timeOut1()));
}

void Fetch::armTenTimesTimeOut1()
{
    // Computed in 32 bits, wrapping as the timer's interval does.
    armWait(quint32(10u * quint32(timeOut1())));
}

const char* Fetch::waitRefusal() const
{
    if (!isUsableWait(window_.timeOut1()))
        return Texts::timeOut1OutOfRange;
    if (!isUsableWait(window_.timeOut2()))
        return Texts::timeOut2OutOfRange;
    return nullptr;
}

// The fields are read at every arming, so a change during a fetch counts from the next wait
// on; a field the user has emptied meanwhile keeps the wait it last held.
qint32 Fetch::timeOut1()
{
    if (isUsableWait(window_.timeOut1()))
        timeOut1_ = window_.timeOut1();
    return timeOut1_;
}

qint32 Fetch::timeOut2()
{
    if (isUsableWait(window_.timeOut2()))
        timeOut2_ = window_.timeOut2();
    return timeOut2_;
}

void Fetch::status(const char* utf8, bool repaintNow)
{
    window_.setStatusText(QString::fromUtf8(utf8), repaintNow);
}

void Fetch::traceLine(const char* utf8)
{
    trace_.TraceLine(cp932Text(utf8));
}

void Fetch::dumpRecvStr()
{
    traceLine(Texts::TraceOnly::received);
    trace_.TraceHex(RecvStr_);
}

void Fetch::closeConnection()
{
    socket_.close();
}

void Fetch::sendLine(const QByteArray& line)
{
    // An empty text sends nothing; the result of a send is never looked at.
    if (!line.isEmpty())
        socket_.send(line);
}

void Fetch::emptyRecvStr()
{
    RecvStr_.clear();
    passwordSearch_.reset();
    promptSearch_.reset();
    lineFeedSearch_.reset();
}
