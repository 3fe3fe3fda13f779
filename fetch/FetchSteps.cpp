// The steps of every state: the table both handlers read, and the data and expiry steps of the
// states 2 to 6 with the lines they send.
#include "fetch/Fetch.h"

#include "fetch/FetchWindow.h"
#include "fetch/LogTarget.h"
#include "fetch/StatusTexts.h"
#include "platform/Cp932.h"
#include "trace/Trace.h"

using S = FetchStateValue;

const Fetch::StateRow Fetch::rows[] = {
    // Idle: data and expiries only restart and stop the wait of the common steps.
    {},
    // Negotiating: the requests are answered once the router has fallen silent.
    {.dataStep = &Fetch::negotiatingData,
     .expiryStep = &Fetch::negotiatingExpiry,
     .waiting = Texts::negotiating,
     .foundOnExpiry = Texts::negotiationReceived,
     .next = S::WaitPassword,
     .failureStatus = Texts::noAnswer,
     .failureLine = Texts::noAnswer},
    {.dataStep = &Fetch::waitPasswordData,
     .expiryStep = &Fetch::waitPasswordExpiry,
     .awaited = &Fetch::passwordSearch_,
     .waiting = Texts::connecting,
     .foundOnData = Texts::passwordPromptReceived,
     .foundOnExpiry = Texts::passwordPromptReceived,
     .next = S::WaitPrompt1,
     .sendNext = &Fetch::sendPassword,
     .failureStatus = Texts::connectionFailed,
     .failureLine = Texts::connectionFailed},
    // The data step's text has no number, unlike the expiry step's.
    {.dataStep = &Fetch::waitPrompt1Data,
     .expiryStep = &Fetch::waitPrompt1Expiry,
     .awaited = &Fetch::promptSearch_,
     .waiting = Texts::waitingPrompt1,
     .foundOnData = Texts::promptReceived,
     .foundOnExpiry = Texts::promptReceived1,
     .next = S::WaitPrompt2,
     .sendNext = &Fetch::sendConsoleLines,
     .nextWait = NextWait::TenTimesTimeOut1,
     .failureStatus = Texts::loginFailed,
     .failureLine = Texts::TraceOnly::loginFailed},
    {.dataStep = &Fetch::commandData,
     .expiryStep = &Fetch::commandExpiry,
     .awaited = &Fetch::promptSearch_,
     .waiting = Texts::waitingPrompt2,
     .foundOnData = Texts::promptReceived2,
     .foundOnExpiry = Texts::promptReceived2,
     .next = S::WaitPrompt3,
     .sendNext = &Fetch::sendConsoleColumns,
     .nextWait = NextWait::TenTimesTimeOut1,
     .failureStatus = Texts::consoleLinesFailed,
     .failureLine = Texts::TraceOnly::consoleLinesFailed},
    {.dataStep = &Fetch::commandData,
     .expiryStep = &Fetch::commandExpiry,
     .awaited = &Fetch::promptSearch_,
     .waiting = Texts::waitingPrompt3,
     .foundOnData = Texts::promptReceived3,
     .foundOnExpiry = Texts::promptReceived3,
     .next = S::ReceivingLog,
     .sendNext = &Fetch::sendShowLog,
     .nextWait = NextWait::TenTimesTimeOut1,
     .failureStatus = Texts::consoleColumnsFailed,
     .failureLine = Texts::TraceOnly::consoleColumnsFailed},
    // ReceivingLog: the prompt ends the log, and so does the silence; no whole line is a failure.
    {.dataStep = &Fetch::receivingLogData,
     .expiryStep = &Fetch::receivingLogExpiry,
     .awaited = &Fetch::promptSearch_,
     .waiting = Texts::receivingLog,
     .foundOnData = Texts::writingLog,
     .foundOnExpiry = Texts::writingLog,
     .next = S::Idle,
     .failureStatus = Texts::noWholeLine,
     .failureLine = Texts::TraceOnly::noWholeLine},
};

const Fetch::StateRow& Fetch::rowOf(FetchStateValue state)
{
    static_assert(std::size(rows) == size_t(S::ReceivingLog) + 1, "one row per state");
    return rows[size_t(state)];
}

QByteArray passwordPart(const QByteArray& text, qsizetype at)
{
    return at < 0 ? text : text.mid(at);
}

QByteArray loginPart(const QByteArray& text, qsizetype at)
{
    return at < 0 ? text : text.mid(at + 1);
}

qsizetype wholeLinesLength(const QByteArray& text)
{
    return qMax(text.lastIndexOf('\n'), text.lastIndexOf('\r')) + 1;
}

qsizetype Fetch::findAwaited(const StateRow& row)
{
    const qsizetype at = (this->*row.awaited).find(RecvStr_);
    // Found, the reply is whole: what the console held back after it belongs to it.
    if (at >= 0)
        console().flush(RecvStr_);
    return at;
}

void Fetch::moveOn(const StateRow& row, const char* foundText)
{
    status(foundText);
    traceLine(foundText);
    state_ = row.next;
    emptyRecvStr();
    (this->*row.sendNext)();
    armNextWait(row);
}

void Fetch::armNextWait(const StateRow& row)
{
    if (row.nextWait == NextWait::TimeOut1)
        armTimeOut1();
    else
        armTenTimesTimeOut1();
}

void Fetch::failAtExpiry(const StateRow& row)
{
    closeConnection();
    status(row.failureStatus);
    traceLine(row.failureLine);
}

void Fetch::waitPasswordData(const StateRow& row)
{
    status(row.waiting);
    const qsizetype at = findAwaited(row);
    if (at < 0)
        return;
    stopWait();
    trace_.TraceLine(passwordPart(RecvStr_, at));
    dumpRecvStr();
    // Emptied before the status text, not only with the move on.
    emptyRecvStr();
    moveOn(row, row.foundOnData);
}

void Fetch::waitPasswordExpiry(const StateRow& row)
{
    dumpRecvStr();
    const qsizetype at = findAwaited(row);
    trace_.TraceLine(passwordPart(RecvStr_, at));
    if (at < 0)
        return failAtExpiry(row);
    emptyRecvStr();
    moveOn(row, row.foundOnExpiry);
}

void Fetch::waitPrompt1Data(const StateRow& row)
{
    status(row.waiting);
    if (findAwaited(row) < 0)
        return;
    stopWait();
    trace_.TraceLine(loginPart(RecvStr_, lineFeedSearch_.find(RecvStr_)));
    dumpRecvStr();
    moveOn(row, row.foundOnData);
}

void Fetch::waitPrompt1Expiry(const StateRow& row)
{
    dumpRecvStr();
    traceRaw(loginPart(RecvStr_, lineFeedSearch_.find(RecvStr_)));
    if (findAwaited(row) >= 0)
        return moveOn(row, row.foundOnExpiry);
    // A link that logged in by itself failed no login here: its console never prompted.
    if (const char* noPrompt = console().noPromptText()) {
        closeConnection();
        status(noPrompt);
        traceLine(noPrompt);
        return;
    }
    failAtExpiry(row);
}

void Fetch::commandData(const StateRow& row)
{
    status(row.waiting);
    if (findAwaited(row) < 0)
        return;
    stopWait();
    dumpRecvStr();
    traceRaw(RecvStr_);
    moveOn(row, row.foundOnData);
}

void Fetch::commandExpiry(const StateRow& row)
{
    dumpRecvStr();
    traceRaw(RecvStr_);
    if (findAwaited(row) < 0)
        return failAtExpiry(row);
    moveOn(row, row.foundOnExpiry);
}

void Fetch::receivingLogData(const StateRow& row)
{
    status(row.waiting);
    if (findAwaited(row) < 0)
        return;
    stopWait();
    traceRaw(RecvStr_);
    closeConnection();
    writeLog(true);
}

void Fetch::receivingLogExpiry(const StateRow& row)
{
    // Silence ends the log, perhaps in the middle of a line (a slow link). Only whole lines are
    // merged: a cut line in the file would become the next fetch's anchor, which the whole log
    // never holds, and the next merge would add the log a second time.
    logEndedBySilence_ = true;
    const qsizetype whole = wholeLinesLength(RecvStr_);
    // The trace gets all of it and then the cut part once more: room for both at once.
    trace_.reserveMore(2 * RecvStr_.size() - whole + 256);
    traceRaw(RecvStr_);
    closeConnection();
    if (whole < RecvStr_.size()) {
        traceLine(Texts::TraceOnly::notWrittenPart);
        trace_.TraceLine(QByteArrayView(RecvStr_).sliced(whole));
        // RecvStr keeps what is merged, as after a log ended by the prompt.
        RecvStr_.truncate(whole);
    }
    if (whole == 0)
        return leaveLogFile(row.failureStatus, row.failureLine);
    // The last text shows at the next paint of the event loop.
    writeLog(false);
}

// The log ended by silence and gives the file nothing. The fetch is over all the same, and an
// unattended run ends, its outcome line saying how the log ended.
void Fetch::leaveLogFile(const char* statusText, const char* traceText)
{
    status(statusText);
    traceLine(traceText);
    if (window_.autoMode())
        window_.closeMainWindow();
}

void Fetch::writeLog(bool repaintLast)
{
    status(Texts::writingLog);
    // A failure to write raises out of here: the window stays open and the last status unset.
    if (!log_.logReceived(RecvStr_, logEndedBySilence_)) {
        // The silence came before the line the file ends with: what came is only the start of
        // the log, all of it in the file already, and a separator would add it a second time.
        return leaveLogFile(Texts::logCutShort, Texts::TraceOnly::logCutShort);
    }
    status(Texts::logWritten, repaintLast);
    if (window_.autoMode())
        window_.closeMainWindow();
}

void Fetch::traceRaw(const QByteArray& text)
{
    trace_.TraceLine(QByteArray());
    trace_.TraceAppend(text);
    window_.repaintTrace();
}

void Fetch::sendPassword()
{
    sendConsoleLine(Cp932::fromUnicode(window_.password()));
}

void Fetch::sendConsoleLines()
{
    sendConsoleLine(QByteArrayLiteral("console lines infinity"));
}

void Fetch::sendConsoleColumns()
{
    sendConsoleLine(QByteArrayLiteral("console columns 200"));
}

void Fetch::sendShowLog()
{
    sendConsoleLine(QByteArrayLiteral("show log"));
}
