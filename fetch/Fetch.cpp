// The frame of a fetch: its start, the common steps of both handlers, the option negotiation,
// the other socket notifications and the wait.
#include "fetch/Fetch.h"

#include "fetch/DeleteNull.h"
#include "fetch/FetchWindow.h"
#include "fetch/StatusTexts.h"
#include "link/LinkApi.h"
#include "link/SshAlgorithms.h"
#include "platform/ClockApi.h"
#include "platform/Cp932.h"
#include "platform/TimerApi.h"
#include "trace/Trace.h"

#include <QCoreApplication>

Fetch::Fetch(FetchWindow& window, LogTarget& log, Trace& trace, LinkApi& link, TimerApi& timer)
    : Fetch(window, log, trace, link, timer, steadyClock())
{}

Fetch::Fetch(FetchWindow& window, LogTarget& log, Trace& trace, LinkApi& link, TimerApi& timer,
             const ClockApi& clock)
    : window_(window), log_(log), trace_(trace), link_(link), timer_(timer), clock_(clock),
      passwordSearch_(QByteArray(Texts::passwordPrompt)),
      promptSearch_(QByteArray(Texts::commandPrompt)), lineFeedSearch_(QByteArrayLiteral("\n"))
{
    link_.onConnect = [this] { onConnected(); };
    link_.onRead = [this] { onData(); };
    link_.onDisconnect = [this] { onDisconnected(); };
    link_.onError = [this](int& errorCode) { onError(errorCode); };
    link_.onTrace = [this](const QString& line) { onLinkTrace(line); };
    link_.onRefused = [this](LoginRefusal refusal, const QString& detail) {
        onRefused(refusal, detail);
    };
    // Only a user at the window can vouch for a new host key.
    link_.askHostKey = [this](const HostKeyQuestion& question) {
        if (question.kind == HostKeyQuestion::Kind::Changed) {
            hostKeyChange_ = question;
            hostKeyChange_.watch = nullptr;
        }
        return window_.askHostKey(question);
    };
    timer_.onTimer = [this] { onWaitExpired(); };
}

Fetch::~Fetch()
{
    link_.onConnect = nullptr;
    link_.onRead = nullptr;
    link_.onDisconnect = nullptr;
    link_.onError = nullptr;
    link_.onTrace = nullptr;
    link_.onRefused = nullptr;
    link_.askHostKey = nullptr;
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
    logEndedBySilence_ = false;
    hostKeyUnknown_ = false;
    hostKeyChange_ = {};
    // The link for the address decides how its console speaks.
    link_.setAddress(window_.address());
    ConsoleProtocol& console = link_.console();
    console.reset();
    if (console.start() == ConsoleStart::CommandPrompt)
        return startLinkLogin(console);
    state_ = FetchStateValue::Negotiating;
    // No stop first: a wait of the same length left running by the fetch before keeps its
    // countdown, as the timer does when given the same values again.
    timer_.setInterval(quint32(timeOut1()));
    timer_.setEnabled(true);
    status(console.startText());
    link_.setPort(23);
    link_.open();
}

// A link that negotiates and logs in by itself does so under its own deadline (the host key
// question may take the user a while): no wait runs until it reports the console there.
void Fetch::startLinkLogin(ConsoleProtocol& console)
{
    state_ = FetchStateValue::LinkLogin;
    stopWait();
    status(console.startText());
    // A setting that cannot be used stops the fetch before it connects: a router reached with
    // other algorithms than the ones asked for is not what the user set.
    const SshAlgorithmsResult algorithms =
        parseSshAlgorithms(window_.sshAlgorithms(), libsshSupport());
    if (!algorithms.ok()) {
        const QString text = QString::fromUtf8(Texts::sshAlgorithmsInvalid).arg(algorithms.error);
        state_ = FetchStateValue::Idle;
        trace_.TraceLine(Cp932::fromUnicode(text));
        window_.repaintTrace();
        window_.setStatusText(text);
        window_.setStartButtonEnabled(true);
        return;
    }
    link_.setSshAlgorithms(algorithms.lists);
    // SSH carries passwords in UTF-8 (RFC 4252), unlike the telnet console's code page.
    link_.setPassword(window_.password().toUtf8());
    link_.open();
}

void Fetch::onData()
{
    armWait(quint32(timeOut2()));
    LastRecvStr_ = link_.receiveAll();
    takeArrival();
}

void Fetch::takeArrival()
{
    const qsizetype before = RecvStr_.size();
    replyBytes_ += LastRecvStr_.size();
    ConsoleProtocol& console = this->console();
    ConsoleAnswer answer;
    if (state_ == FetchStateValue::Idle) {
        RecvStr_ += LastRecvStr_;
    } else if (state_ == FetchStateValue::Negotiating) {
        // The requests are answered all at once, at the expiry; the console keeps them.
        RecvStr_ += LastRecvStr_;
        console.collectNegotiation(LastRecvStr_);
    } else {
        answer = console.decode(LastRecvStr_, RecvStr_);
    }
    // RecvStr never keeps a NUL of such a console, so only the bytes just appended can hold one.
    if (console.dropsNul())
        DeleteNull(RecvStr_, trace_, window_, before);
    if (state_ != FetchStateValue::Idle && replyOutOfBounds())
        return;
    if (!answer.reply.isEmpty())
        answerAtOnce(answer);
    const StateRow& row = rowOf(state_);
    if (row.dataStep)
        (this->*row.dataStep)(row);
}

void Fetch::answerAtOnce(const ConsoleAnswer& answer)
{
    // Traced as the option reply is, received bytes first.
    traceLine(Texts::TraceOnly::received);
    trace_.TraceHex(answer.requests);
    traceLine(Texts::negotiationReceived);
    trace_.TraceLine(QByteArray());
    traceLine(Texts::TraceOnly::sent);
    trace_.TraceHex(answer.reply);
    window_.repaintTrace();
    sendLine(answer.reply);
}

qint64 Fetch::replyTimeLimitMs(qint32 timeOut1, qint32 timeOut2)
{
    constexpr qint64 shortest = 10 * 60 * 1000;
    return qMax(shortest, 10 * qint64(timeOut1) + 1200 * qint64(timeOut2));
}

bool Fetch::replyOutOfBounds()
{
    if (replyBytes_ > maxReplyBytes_) {
        const QString line = QString::fromUtf8(Texts::TraceOnly::replyTooLarge)
                                 .arg(QString::number(maxReplyBytes_ >> 20));
        endAtBound(Texts::replyTooLarge, Cp932::fromUnicode(line));
        return true;
    }
    const qint64 limit = replyTimeLimitMs(timeOut1(), timeOut2());
    if (clock_.nowMs() - replyStartedMs_ > limit) {
        const QString line =
            QString::fromUtf8(Texts::TraceOnly::replyTooLong).arg(QString::number(limit / 1000));
        endAtBound(Texts::replyTooLong, Cp932::fromUnicode(line));
        return true;
    }
    return false;
}

// Like a failure at the expiry: the connection closed, then the bound's texts. What came is no
// log, and its bytes go at once rather than with the next start.
void Fetch::endAtBound(const char* statusText, const QByteArray& traceText)
{
    stopWait();
    trace_.TraceLine(traceText);
    window_.repaintTrace();
    closeConnection();
    emptyRecvStr();
    RecvStr_.squeeze();
    status(statusText);
    traceLine(statusText);
}

void Fetch::onWaitExpired()
{
    traceLine(Texts::TraceOnly::timeout);
    stopWait();
    // The silence makes the reply whole: nothing the console held back may be lost.
    console().flush(RecvStr_);
    if (console().dropsNul())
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
    // The console builds it from the bytes as they came, as RecvStr has lost its NULs and with
    // them every option 0 (BINARY).
    NegoStr_ = console().takeNegotiationReply();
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
    RecvStr_ = console().takeNegotiationText();
    if (console().dropsNul())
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
    if (console().start() != ConsoleStart::CommandPrompt)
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
    const char* text = console().refusalText(refusal);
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
    console().flush(RecvStr_);
    // A console that never said a word may have words of its own for the end.
    const char* silentEnd = console().silentEndText();
    const bool silent = state_ == FetchStateValue::WaitPrompt1 && RecvStr_.isEmpty();
    status(silentEnd && silent ? silentEnd : Texts::ended);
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
    link_.close();
}

void Fetch::sendConsoleLine(const QByteArray& text)
{
    sendLine(console().line(text));
}

void Fetch::sendLine(const QByteArray& line)
{
    // An empty text sends nothing; the result of a send is never looked at.
    if (!line.isEmpty())
        link_.send(line);
}

ConsoleProtocol& Fetch::console()
{
    return link_.console();
}

void Fetch::emptyRecvStr()
{
    // A new reply begins: its bounds count from here.
    replyStartedMs_ = clock_.nowMs();
    replyBytes_ = 0;
    RecvStr_.clear();
    passwordSearch_.reset();
    promptSearch_.reset();
    lineFeedSearch_.reset();
}
