// The login and the log: the data and expiry steps of the states 2 to 6 and the lines they send.
#include "fetch/Fetch.h"

#include "fetch/FetchWindow.h"
#include "fetch/LineLimit.h"
#include "platform/Cp932.h"
#include "platform/SocketApi.h"
#include "trace/Trace.h"

const Fetch::CommandState Fetch::waitPrompt2 = {
    "プロンプト待ち(2)",
    "プロンプト受信(2)",
    FetchStateValue::WaitPrompt3,
    &Fetch::sendConsoleColumns,
    "console linesコマンドに失敗しました",
    "console linesコマンド失敗",
};

const Fetch::CommandState Fetch::waitPrompt3 = {
    "プロンプト待ち(3)",
    "プロンプト受信(3)",
    FetchStateValue::ReceivingLog,
    &Fetch::sendShowLog,
    "console columnsコマンドに失敗しました",
    "console columnsコマンド失敗",
};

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

void Fetch::waitPasswordData()
{
    status("接続中");
    const qsizetype at = passwordSearch_.find(RecvStr_);
    if (at < 0)
        return;
    stopWait();
    trace_.TraceLine(passwordPart(RecvStr_, at));
    dumpRecvStr();
    emptyRecvStr();
    passwordPromptReceived();
}

void Fetch::waitPasswordExpiry()
{
    dumpRecvStr();
    const qsizetype at = passwordSearch_.find(RecvStr_);
    trace_.TraceLine(passwordPart(RecvStr_, at));
    if (at >= 0) {
        emptyRecvStr();
        passwordPromptReceived();
        return;
    }
    closeConnection();
    status("接続失敗");
    traceLine("接続失敗");
}

void Fetch::passwordPromptReceived()
{
    status("パスワードプロンプト受信");
    traceLine("パスワードプロンプト受信");
    state_ = FetchStateValue::WaitPrompt1;
    sendPassword();
    armTimeOut1();
}

void Fetch::waitPrompt1Data()
{
    status("プロンプト待ち(1)");
    const qsizetype lineFeed = lineFeedSearch_.find(RecvStr_);
    if (!promptInRecvStr())
        return;
    stopWait();
    trace_.TraceLine(loginPart(RecvStr_, lineFeed));
    dumpRecvStr();
    // Without a number here, unlike the expiry step's text.
    moveToConsoleLines("プロンプト受信");
}

void Fetch::waitPrompt1Expiry()
{
    dumpRecvStr();
    const qsizetype lineFeed = lineFeedSearch_.find(RecvStr_);
    trace_.TraceLine(QByteArray());
    trace_.TraceAppend(loginPart(RecvStr_, lineFeed));
    window_.repaintTrace();
    if (promptInRecvStr()) {
        moveToConsoleLines("プロンプト受信(1)");
        return;
    }
    closeConnection();
    status("ログインに失敗しました");
    traceLine("ログイン失敗");
}

void Fetch::moveToConsoleLines(const char* receivedText)
{
    status(receivedText);
    traceLine(receivedText);
    state_ = FetchStateValue::WaitPrompt2;
    emptyRecvStr();
    sendConsoleLines();
    armTenTimesTimeOut1();
}

void Fetch::commandData(const CommandState& s)
{
    status(s.waiting);
    if (!promptInRecvStr())
        return;
    stopWait();
    dumpRecvStr();
    traceRecvStrRaw();
    commandPromptReceived(s);
}

void Fetch::commandExpiry(const CommandState& s)
{
    dumpRecvStr();
    traceRecvStrRaw();
    if (promptInRecvStr()) {
        commandPromptReceived(s);
        return;
    }
    closeConnection();
    status(s.failureStatus);
    traceLine(s.failureLine);
}

void Fetch::commandPromptReceived(const CommandState& s)
{
    status(s.received);
    traceLine(s.received);
    state_ = s.next;
    emptyRecvStr();
    (this->*s.sendNext)();
    armTenTimesTimeOut1();
}

void Fetch::receivingLogData()
{
    status("ログ受信中");
    if (!promptInRecvStr())
        return;
    stopWait();
    traceRecvStrRaw();
    closeConnection();
    writeLog(true);
}

void Fetch::receivingLogExpiry()
{
    // Silence ends the log, perhaps in the middle of a line (a slow link). Only whole lines are
    // merged: a cut line in the file would become the next fetch's anchor, which the whole log
    // never holds, and the next merge would add the log a second time.
    logEndedBySilence_ = true;
    traceRecvStrRaw();
    closeConnection();
    const qsizetype whole = wholeLinesLength(RecvStr_);
    if (whole < RecvStr_.size()) {
        traceLine("行の途中で途切れたため書き出さない部分:");
        trace_.TraceLine(RecvStr_.mid(whole));
        // RecvStr keeps what is merged, as after a log ended by the prompt.
        RecvStr_.truncate(whole);
    }
    if (whole == 0) {
        leaveLogFile("ログ受信失敗-Kelmora.txtは変更していません", "ログ受信失敗");
        return;
    }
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
    status("ログを書き出しています");
    // A failure to write raises out of here: the window stays open and the last status unset.
    if (!window_.logReceived(RecvStr_, logEndedBySilence_)) {
        // The silence came before the line the file ends with: what came is only the start of
        // the log, all of it in the file already, and a separator would add it a second time.
        leaveLogFile("ログが途中で途切れました-Kelmora.txtは変更していません",
                     "ログが途中で途切れたため書き出しません");
        return;
    }
    status("ログ書き出し終了", repaintLast);
    if (window_.autoMode())
        window_.closeMainWindow();
}

void Fetch::traceRecvStrRaw()
{
    trace_.TraceLine(QByteArray());
    trace_.TraceAppend(RecvStr_);
    window_.repaintTrace();
}

void Fetch::sendPassword()
{
    sendLine(applyLineLimit(Cp932::fromUnicode(window_.password()) + '\r'));
}

void Fetch::sendConsoleLines()
{
    sendLine(applyLineLimit(QByteArrayLiteral("console lines infinity\r")));
}

void Fetch::sendConsoleColumns()
{
    sendLine(applyLineLimit(QByteArrayLiteral("console columns 200\r")));
}

void Fetch::sendShowLog()
{
    sendLine(applyLineLimit(QByteArrayLiteral("show log\r")));
}
