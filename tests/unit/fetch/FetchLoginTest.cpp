// The login and the log: the data and expiry steps of the states 2 to 6, the lines sent, the
// four failures, and whole fetches with their status texts and trace.
#include "FetchFixture.h"

#include <QRegularExpression>

namespace {

QStringList sent(const QByteArray& line)
{
    return {sentEvent(line)};
}

// A data step cut short by a failure leaves the awaited text for the expiry step to find.
void arriveUnseen(FetchRig& rig, const char* statusText, const QByteArray& bytes)
{
    rig.window.throwOnStatus = QString::fromUtf8(statusText);
    EXPECT_THROW(rig.socket.arrive(bytes), Failure);
    rig.take();
}

TEST_F(FetchTest, PasswordPromptOnData)
{
    toState(State::WaitPassword);
    socket.arrive("\r\nPass");
    EXPECT_EQ(take(), arm(500) << status("接続中"));
    EXPECT_EQ(fetch.FetchState(), State::WaitPassword);
    socket.arrive("word: ");
    EXPECT_EQ(take(), arm(500) << status("接続中") << "timer:stop" << traced("\r\nPassword: ")
                               << dump("\r\nPassword: ") << status("パスワードプロンプト受信")
                               << traced("\r\nパスワードプロンプト受信") << sent(wireLine("secret"))
                               << arm(3000));
    EXPECT_EQ(fetch.FetchState(), State::WaitPrompt1);
    EXPECT_TRUE(fetch.RecvStr().isEmpty());
}

TEST_F(FetchTest, PasswordPromptOnExpiry)
{
    toState(State::WaitPassword);
    arriveUnseen(*this, "接続中", "x\r\nPassword: ");
    timer.fire();
    EXPECT_EQ(take(), expiryStart(13) << dump("x\r\nPassword: ") << traced("\r\nPassword: ")
                                      << status("パスワードプロンプト受信")
                                      << traced("\r\nパスワードプロンプト受信")
                                      << sent(wireLine("secret")) << arm(3000));
    EXPECT_EQ(fetch.FetchState(), State::WaitPrompt1);
    EXPECT_TRUE(fetch.RecvStr().isEmpty());
}

TEST_F(FetchTest, NoPasswordPromptFailsWithTheWholeTextTraced)
{
    for (QByteArray text : {QByteArray("\r\npassword: "), QByteArray("\r\nPassword:")}) {
        FetchRig rig;
        rig.toState(State::WaitPassword);
        rig.socket.arrive(text);
        EXPECT_EQ(rig.fetch.FetchState(), State::WaitPassword) << text.constData();
        rig.take();
        rig.timer.fire();
        EXPECT_EQ(rig.take(), expiryStart(text.size())
                                  << dump(text) << traced(QByteArray("\r\n") + text) << closed()
                                  << status("接続失敗") << traced("\r\n接続失敗"));
        EXPECT_EQ(rig.fetch.FetchState(), State::Idle);
        EXPECT_TRUE(rig.trace.text().endsWith(cp932Text("終了のため切断しました\r\n接続失敗")));
    }
}

TEST_F(FetchTest, TheNulOfASplitPromptIsGoneBeforeTheSearch)
{
    const QByteArray text("xPass\0word: ", 12);
    for (qsizetype k = 0; k <= text.size(); ++k) {
        FetchRig rig;
        rig.toState(State::WaitPassword);
        rig.socket.arrive(text.left(k));
        EXPECT_EQ(rig.fetch.FetchState(),
                  k == text.size() ? State::WaitPrompt1 : State::WaitPassword)
            << k;
        rig.socket.arrive(text.mid(k));
        EXPECT_EQ(rig.fetch.FetchState(), State::WaitPrompt1) << k;
        EXPECT_TRUE(rig.log.contains(traced("\r\nPassword: "))) << k;
    }
}

TEST_F(FetchTest, CommandPromptAfterTheLogin)
{
    toState(State::WaitPrompt1);
    socket.arrive("\r\nWelcome\r\n>");
    EXPECT_EQ(take(), arm(500) << status("プロンプト待ち(1)"));
    socket.arrive(" ");
    EXPECT_EQ(take(), arm(500) << status("プロンプト待ち(1)") << "timer:stop"
                               << traced("\r\nWelcome\r\n> ") << dump(Router::loggedIn)
                               << status("プロンプト受信") << traced("\r\nプロンプト受信")
                               << sent(wireLine("console lines infinity")) << arm(30000));
    EXPECT_EQ(fetch.FetchState(), State::WaitPrompt2);
    EXPECT_TRUE(fetch.RecvStr().isEmpty());
}

TEST_F(FetchTest, CommandPromptAfterTheLoginOnExpiry)
{
    toState(State::WaitPrompt1);
    arriveUnseen(*this, "プロンプト待ち(1)", Router::loggedIn);
    timer.fire();
    EXPECT_EQ(take(), expiryStart(Router::loggedIn.size())
                          << dump(Router::loggedIn) << traced("\r\n") << traced("Welcome\r\n> ")
                          << "trace-repaint" << status("プロンプト受信(1)")
                          << traced("\r\nプロンプト受信(1)")
                          << sent(wireLine("console lines infinity")) << arm(30000));
    EXPECT_EQ(fetch.FetchState(), State::WaitPrompt2);
}

TEST_F(FetchTest, NoPromptAfterTheLoginFails)
{
    struct Case {
        QByteArray text;
        QByteArray loginPart;
    };
    const Case cases[] = {
        {"\r\nWelcome\r\n>", "Welcome\r\n>"}, // no blank after ">": not a prompt
        {"no line feed", "no line feed"},
        {"denied\n", ""},
    };
    for (const Case& c : cases) {
        FetchRig rig;
        rig.toState(State::WaitPrompt1);
        rig.socket.arrive(c.text);
        rig.take();
        rig.timer.fire();
        QStringList expected = expiryStart(c.text.size()) << dump(c.text) << traced("\r\n");
        if (!c.loginPart.isEmpty())
            expected << traced(c.loginPart);
        const bool afterLineEnd = c.loginPart.isEmpty();
        expected << "trace-repaint" << closed(afterLineEnd) << status("ログインに失敗しました")
                 << lineAdded("ログイン失敗", afterLineEnd);
        EXPECT_EQ(rig.take(), expected) << c.text.constData();
        EXPECT_EQ(rig.fetch.FetchState(), State::Idle);
    }
}

struct CommandCase {
    FetchStateValue state;
    FetchStateValue next;
    const char* waiting;
    const char* received;
    QByteArray line;
    const char* failureStatus;
    const char* failureLine;
};

const CommandCase commandCases[] = {
    {State::WaitPrompt2, State::WaitPrompt3, "プロンプト待ち(2)", "プロンプト受信(2)",
     wireLine("console columns 200"), "console linesコマンドに失敗しました",
     "console linesコマンド失敗"},
    {State::WaitPrompt3, State::ReceivingLog, "プロンプト待ち(3)", "プロンプト受信(3)",
     wireLine("show log"), "console columnsコマンドに失敗しました", "console columnsコマンド失敗"},
};

QStringList promptReceived(const CommandCase& c)
{
    return QStringList{status(c.received), lineAdded(c.received)} << sent(c.line) << arm(30000);
}

TEST_F(FetchTest, ConsoleCommandPromptOnData)
{
    for (const CommandCase& c : commandCases) {
        FetchRig rig;
        rig.toState(c.state);
        rig.socket.arrive("\r\n");
        EXPECT_EQ(rig.take(), arm(500) << status(c.waiting));
        rig.socket.arrive("> ");
        EXPECT_EQ(rig.take(), arm(500) << status(c.waiting) << "timer:stop" << dump(Router::prompt)
                                       << traced("\r\n") << traced("\r\n> ") << "trace-repaint"
                                       << promptReceived(c));
        EXPECT_EQ(rig.fetch.FetchState(), c.next);
        EXPECT_TRUE(rig.fetch.RecvStr().isEmpty());
    }
}

TEST_F(FetchTest, ConsoleCommandPromptOnExpiry)
{
    for (const CommandCase& c : commandCases) {
        FetchRig rig;
        rig.toState(c.state);
        arriveUnseen(rig, c.waiting, Router::prompt);
        rig.timer.fire();
        EXPECT_EQ(rig.take(), expiryStart(4)
                                  << dump(Router::prompt) << traced("\r\n") << traced("\r\n> ")
                                  << "trace-repaint" << promptReceived(c));
        EXPECT_EQ(rig.fetch.FetchState(), c.next);
    }
}

TEST_F(FetchTest, NoConsoleCommandPromptFails)
{
    for (const CommandCase& c : commandCases) {
        FetchRig rig;
        rig.toState(c.state);
        rig.socket.arrive("x");
        rig.take();
        rig.timer.fire();
        EXPECT_EQ(rig.take(), expiryStart(1)
                                  << dump("x") << traced("\r\n") << traced("x") << "trace-repaint"
                                  << closed() << status(c.failureStatus)
                                  << lineAdded(c.failureLine));
        EXPECT_EQ(rig.fetch.FetchState(), State::Idle);
    }
}

TEST_F(FetchTest, NothingAfterAConsoleCommandFails)
{
    toState(State::WaitPrompt2);
    timer.fire();
    EXPECT_EQ(take(), expiryStart(0)
                          << dump("") << traced("\r\n") << "trace-repaint" << closed(true)
                          << status("console linesコマンドに失敗しました")
                          << lineAdded("console linesコマンド失敗", true));
}

QStringList logWritten(bool repaintLast)
{
    return {status("ログを書き出しています"), "merge", status("ログ書き出し終了", repaintLast)};
}

TEST_F(FetchTest, TheLogEndsAtThePrompt)
{
    toState(State::ReceivingLog);
    const QByteArray log = "2026/12/20 03:10:00: a\r\n2026/12/20 03:11:00: b";
    socket.arrive(log);
    EXPECT_EQ(take(), arm(500) << status("ログ受信中"));
    socket.arrive(Router::prompt);
    EXPECT_EQ(take(), arm(500) << status("ログ受信中") << "timer:stop" << traced("\r\n")
                               << traced(log + Router::prompt) << "trace-repaint" << closed()
                               << logWritten(true));
    EXPECT_EQ(logFile.merged, QList<QByteArray>({log + Router::prompt}));
    EXPECT_EQ(fetch.FetchState(), State::Idle);
    EXPECT_EQ(fetch.RecvStr(), log + Router::prompt);
}

TEST_F(FetchTest, SilenceEndsTheLogWithoutTheLastRepaint)
{
    toState(State::ReceivingLog);
    const QByteArray log = "2026/12/20 03:10:00: a\r\n";
    socket.arrive(log);
    take();
    timer.fire();
    EXPECT_EQ(take(), expiryStart(log.size()) << traced("\r\n") << traced(log) << "trace-repaint"
                                              << closed(true) << logWritten(false));
    EXPECT_EQ(logFile.merged, QList<QByteArray>({log}));
    EXPECT_EQ(window.status, QStringLiteral("ログ書き出し終了"));
    EXPECT_TRUE(fetch.logEndedBySilence());
}

// Silence may cut a line: only the lines up to the last line end are merged, the rest is
// traced and left out.
TEST_F(FetchTest, SilenceInTheMiddleOfALineMergesTheWholeLinesOnly)
{
    const QByteArray rest = "2026/12";
    const QByteArray lineEnds[] = {"\r\n", "\r", "\n"};
    for (const QByteArray& end : lineEnds) {
        FetchRig rig;
        rig.toState(State::ReceivingLog);
        rig.window.automatic = true;
        const QByteArray whole = "\r\n2026/12/20 03:10:00: a" + end;
        rig.socket.arrive(whole + rest);
        rig.take();
        rig.timer.fire();
        EXPECT_EQ(rig.take(), expiryStart(whole.size() + rest.size())
                                  << traced("\r\n") << traced(whole + rest) << "trace-repaint"
                                  << closed()
                                  << traced("\r\n行の途中で途切れたため書き出さない部分:")
                                  << traced("\r\n" + rest) << logWritten(false) << "close-window");
        EXPECT_EQ(rig.logFile.merged, QList<QByteArray>({whole}));
        EXPECT_EQ(rig.fetch.RecvStr(), whole);
    }
}

// Without a whole line, or with lines that stop before the file's last line, the file is left
// as it is; the fetch is over all the same, and an unattended run ends.
TEST_F(FetchTest, SilenceThatBringsTheFileNothingLeavesItAlone)
{
    const QStringList noLine = {status("ログ受信失敗-Kelmora.txtは変更していません"),
                                lineAdded("ログ受信失敗", true), "close-window"};
    {
        FetchRig rig;
        rig.toState(State::ReceivingLog);
        rig.window.automatic = true;
        rig.timer.fire();
        EXPECT_EQ(rig.take(), expiryStart(0)
                                  << traced("\r\n") << "trace-repaint" << closed(true) << noLine);
    }
    const QByteArray cut = "2026/12/20 03:1";
    {
        FetchRig rig;
        rig.toState(State::ReceivingLog);
        rig.window.automatic = true;
        rig.socket.arrive(cut);
        rig.take();
        rig.timer.fire();
        EXPECT_EQ(rig.take(), expiryStart(cut.size())
                                  << traced("\r\n") << traced(cut) << "trace-repaint" << closed()
                                  << traced("\r\n行の途中で途切れたため書き出さない部分:")
                                  << traced("\r\n" + cut)
                                  << status("ログ受信失敗-Kelmora.txtは変更していません")
                                  << lineAdded("ログ受信失敗") << "close-window");
    }
    FetchRig rig;
    rig.toState(State::ReceivingLog);
    rig.logFile.joinsUp = false;
    const QByteArray whole = "2026/12/20 03:10:00: a\r\n";
    rig.socket.arrive(whole + cut);
    rig.take();
    rig.timer.fire();
    EXPECT_EQ(rig.take(), expiryStart(whole.size() + cut.size())
                              << traced("\r\n") << traced(whole + cut) << "trace-repaint"
                              << closed() << traced("\r\n行の途中で途切れたため書き出さない部分:")
                              << traced("\r\n" + cut) << status("ログを書き出しています")
                              << "no-join:" + QString::fromLatin1(whole)
                              << status("ログが途中で途切れました-Kelmora.txtは変更していません")
                              << lineAdded("ログが途中で途切れたため書き出しません"));
    EXPECT_TRUE(rig.logFile.merged.isEmpty());
    EXPECT_EQ(rig.fetch.FetchState(), State::Idle);
    EXPECT_TRUE(rig.fetch.logEndedBySilence());
}

TEST_F(FetchTest, AnUnattendedRunClosesAfterTheMerge)
{
    toState(State::ReceivingLog);
    window.automatic = true;
    socket.arrive(Router::prompt);
    const QStringList effects = take();
    EXPECT_EQ(effects.mid(effects.size() - 4), logWritten(true) << "close-window");
    EXPECT_EQ(fetch.FetchState(), State::Idle);
}

TEST_F(FetchTest, AFailedMergeLeavesTheWindowOpen)
{
    for (bool byExpiry : {false, true}) {
        FetchRig rig;
        rig.toState(State::ReceivingLog);
        rig.window.automatic = true;
        rig.logFile.mergeFails = true;
        rig.socket.arrive("2026/12/20 03:10:00: a\r\n");
        if (byExpiry)
            EXPECT_THROW(rig.timer.fire(), Failure);
        else
            EXPECT_THROW(rig.socket.arrive(Router::prompt), Failure);
        const QStringList effects = rig.take();
        EXPECT_EQ(effects.last(), "merge");
        EXPECT_EQ(effects.filter("ログ書き出し終了").size(), 0);
        EXPECT_FALSE(effects.contains("close-window"));
        EXPECT_EQ(rig.fetch.FetchState(), State::Idle);
    }
}

TEST_F(FetchTest, ThePromptEndsTheLogWhereverItIsCut)
{
    const QByteArray text = "log\r\n> more";
    for (qsizetype k = 0; k <= text.size(); ++k) {
        FetchRig rig;
        rig.toState(State::ReceivingLog);
        rig.socket.arrive(text.left(k));
        const bool whole = text.left(k).contains(Router::prompt);
        EXPECT_EQ(rig.fetch.FetchState(), whole ? State::Idle : State::ReceivingLog) << k;
        if (!whole)
            rig.socket.arrive(text.mid(k));
        EXPECT_EQ(rig.logFile.merged, QList<QByteArray>({whole ? text.left(k) : text})) << k;
    }
}

TEST_F(FetchTest, ThePasswordLineAndItsLimit)
{
    const QString a = QStringLiteral("あ");
    struct Case {
        QString password;
        QByteArray sent; // empty: nothing sent
    };
    const Case cases[] = {
        {"", wireLine("")},      {QString(254, 'x'), wireLine(QByteArray(254, 'x'))},
        {QString(255, 'x'), ""}, {a.repeated(254), wireLine(cp932Text("あ").repeated(254))},
        {a.repeated(255), ""},
    };
    for (const Case& c : cases) {
        FetchRig rig;
        rig.window.passwordText = c.password;
        rig.toState(State::WaitPassword);
        rig.socket.arrive(Router::passwordPrompt);
        const QStringList sends = rig.take().filter(QRegularExpression("^send:"));
        EXPECT_EQ(sends, c.sent.isEmpty() ? QStringList() : sent(c.sent)) << c.password.size();
        EXPECT_EQ(rig.fetch.FetchState(), State::WaitPrompt1);
    }
}

TEST_F(FetchTest, AWholeFetchThatGoesWell)
{
    const QByteArray logText = "2026/12/20 03:10:00: a\r\n";
    fetch.start();
    socket.accept();
    socket.arrive(Router::options.left(3));
    socket.arrive(Router::options.mid(3));
    timer.fire();
    for (const QByteArray& bytes : {Router::passwordPrompt, Router::loggedIn, Router::prompt,
                                    Router::prompt, logText, Router::prompt})
        socket.arrive(bytes);

    const QStringList statuses = {"telnetネゴシエーション開始",
                                  "正常接続",
                                  "telnetネゴシエーション中",
                                  "telnetネゴシエーション中",
                                  "telnetネゴシエーション受信",
                                  "接続中",
                                  "パスワードプロンプト受信",
                                  "プロンプト待ち(1)",
                                  "プロンプト受信",
                                  "プロンプト待ち(2)",
                                  "プロンプト受信(2)",
                                  "プロンプト待ち(3)",
                                  "プロンプト受信(3)",
                                  "ログ受信中",
                                  "ログ受信中",
                                  "終了しました",
                                  "ログを書き出しています",
                                  "ログ書き出し終了"};
    QStringList shown;
    for (const QString& e : log.filter(QRegularExpression("^status:")))
        shown << e.section(':', 1, -2);
    EXPECT_EQ(shown, statuses);
    EXPECT_EQ(
        log.filter(QRegularExpression("^send:")),
        QStringList({sentEvent(Router::optionReply), sentEvent(wireLine("secret")),
                     sentEvent(wireLine("console lines infinity")),
                     sentEvent(wireLine("console columns 200")), sentEvent(wireLine("show log"))}));

    // The trace as its line rule builds it: a line after CR LF ends with CR LF, a line after
    // anything else starts with one.
    const QByteArray hexPrompt = "0D 0A 3E 20 ";
    QByteArray expected = cp932Text("正常接続") + "\r\n" + cp932Text("タイムアウト") + "\r\n" +
                          cp932Text("受信バイト数: 6") + "\r\n" + cp932Text("受信文字列:") +
                          "\r\n" + "FF FD 18 FF FD 20 " + "\r\n" +
                          cp932Text("telnetネゴシエーション受信") + "\r\n" +
                          cp932Text("送信文字列:") + "\r\n" + "FF FC 18 FF FC 20 ";
    expected += "\r\nPassword: \r\n" + cp932Text("受信文字列:") +
                "0D 0A 50 61 73 73 77 6F 72 64 3A 20 \r\n" + cp932Text("パスワードプロンプト受信");
    expected += "\r\nWelcome\r\n> \r\n" + cp932Text("受信文字列:") +
                "0D 0A 57 65 6C 63 6F 6D 65 0D 0A 3E 20 \r\n" + cp932Text("プロンプト受信");
    for (const char* received : {"プロンプト受信(2)", "プロンプト受信(3)"})
        expected +=
            "\r\n" + cp932Text("受信文字列:") + hexPrompt + "\r\n\r\n> \r\n" + cp932Text(received);
    expected += "\r\n" + logText + "\r\n> \r\n" + cp932Text("終了のため切断しました");
    EXPECT_EQ(trace.text(), expected);

    EXPECT_EQ(fetch.FetchState(), State::Idle);
    EXPECT_TRUE(window.buttonEnabled);
    EXPECT_EQ(window.status, QStringLiteral("ログ書き出し終了"));
    EXPECT_EQ(fetch.RecvStr(), logText + Router::prompt);
    EXPECT_EQ(logFile.merged, QList<QByteArray>({logText + Router::prompt}));
}

} // namespace
