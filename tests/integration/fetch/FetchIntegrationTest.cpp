// The real main window against the simulated router on 127.0.0.1 port 23, in a private network
// namespace and a temporary current directory.
#include "fetch/Fetch.h"
#include "fetch/StatusTexts.h"
#include "link/NegoReply.h"
#include "link/TelnetFilter.h"
#include "logfile/LogLines.h"
#include "platform/Cp932.h"
#include "shell/NumberField.h"
#include "shell/Unit1.h"
#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSim.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "Form1Controls.h"
#include "TestSupport.h"

namespace {

// What the router sends after "show log\r": a blank line, the log, the prompt.
QByteArray fileAfterFirstFetch(const QList<QByteArray>& log)
{
    QList<QByteArray> lines{""};
    lines += log;
    lines << ""
          << "> ";
    return joinLogLines(lines);
}

class FetchAgainstRouter : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        useHomeFolder(dir.path());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        sim.options().password = "pw";
        sim.options().logLines = generateLogLines(30);
        sim.options().pauseMs = 20;
    }
    void TearDown() override
    {
        form.reset();
        QDir::setCurrent(oldCwd);
    }

    void listen()
    {
        ASSERT_TRUE(sim.listen(QHostAddress::LocalHost, 23)) << sim.errorString().toStdString();
    }

    void makeForm(const QStringList& parameters = {})
    {
        QFile ini(dir.path() + "/varnok.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Setup]\r\nIPAddress=127.0.0.1\r\nTimeOut1=1000\r\nTimeOut2=200\r\n");
        ini.close();
        form = std::make_unique<TForm1>(parameters, ini.fileName());
        ui = Form1Controls(*form);
        ui.MaskEdit1->setText(QStringLiteral("pw"));
    }

    // Types the address and the waits, as a user would, and presses the start button.
    void startFetch()
    {
        ui.Edit1->setText(QStringLiteral("127.0.0.1"));
        ui.SpinEdit1->setValue(1000);
        ui.SpinEdit2->setValue(200);
        form->show();
        QTest::mouseClick(ui.Button1, Qt::LeftButton);
    }

    // Runs the event loop until the condition holds; a bound, not a timing assertion.
    bool runUntil(const std::function<bool()>& done) { return runEventsUntil(done, 15000); }

    bool fetchEnded()
    {
        return runUntil([this] {
            return form->fetch().FetchState() == FetchStateValue::Idle && ui.Button1->isEnabled();
        });
    }

    QString status() const { return ui.Edit2->text(); }

    // The first fetch, to its end.
    bool fetchOnce(const QString& ending = QStringLiteral("ログ書き出し終了"))
    {
        listen();
        makeForm();
        startFetch();
        return runUntil([&] { return status() == ending; });
    }

    // Starts the next fetch once the router has seen the earlier ones end, and waits for its end.
    bool fetchAgain(int earlier, const QString& ending = QStringLiteral("ログ書き出し終了"))
    {
        if (!runUntil([&] { return sim.sessions() == earlier; }))
            return false;
        ui.Button1->click();
        return runUntil([&] { return sim.sessionsStarted() == earlier + 1 && status() == ending; });
    }

    QTemporaryDir dir;
    QString oldCwd;
    RouterSim sim;
    std::unique_ptr<TForm1> form;
    Form1Controls ui; // form's controls
};

TEST_F(FetchAgainstRouter, NegotiationIsAnsweredAndTheFetchWaitsForThePassword)
{
    sim.options().silentAfter = QStringLiteral("negotiation");
    listen();
    makeForm();
    startFetch();
    ASSERT_TRUE(
        runUntil([this] { return form->fetch().FetchState() == FetchStateValue::WaitPassword; }));
    ASSERT_TRUE(runUntil([this] { return sim.optionReply().size() == 18; }));
    EXPECT_EQ(sim.optionReply(), MakeNegoReply(sim.options().negotiation));
    const QByteArray expected =
        cp932Text("正常接続") + "\r\n" + cp932Text("タイムアウト") + "\r\n" +
        cp932Text("受信バイト数: 18") + "\r\n" + cp932Text("受信文字列:") +
        "\r\nFF FD 18 FF FD 20 FF FD 23 FF FD 27 FF FB 01 FF FB 03 \r\n" +
        cp932Text("telnetネゴシエーション受信") + "\r\n" + cp932Text("送信文字列:") +
        "\r\nFF FC 18 FF FC 20 FF FC 23 FF FC 27 FF FE 01 FF FE 03 ";
    EXPECT_EQ(form->trace().text(), expected);
    EXPECT_FALSE(ui.Button1->isEnabled());
    // No password prompt comes: the wait of state 2 ends the fetch.
    ASSERT_TRUE(fetchEnded());
    EXPECT_EQ(status(), QStringLiteral("接続失敗"));
    EXPECT_TRUE(form->trace().text().endsWith(cp932Text("終了のため切断しました") + "\r\n" +
                                              cp932Text("接続失敗") + "\r\n"));
}

TEST_F(FetchAgainstRouter, RefusedConnectionShowsTelnetInUse)
{
    makeForm(); // nothing listens on port 23
    startFetch();
    ASSERT_TRUE(runUntil([this] { return status() == QStringLiteral("telnetが使用中です"); }));
    EXPECT_TRUE(ui.Button1->isEnabled());
    EXPECT_EQ(form->fetch().FetchState(), FetchStateValue::Idle);
    EXPECT_TRUE(form->trace().text().contains(cp932Text("エラー発生")));
}

TEST_F(FetchAgainstRouter, GoodFetchWritesTheLogFile)
{
    listen();
    makeForm();
    startFetch();
    ASSERT_TRUE(runUntil([this] { return status() == QStringLiteral("ログ書き出し終了"); }));
    EXPECT_TRUE(ui.Button1->isEnabled());
    EXPECT_EQ(form->fetch().FetchState(), FetchStateValue::Idle);
    EXPECT_EQ(readFileBytes("Kelmora.txt"), fileAfterFirstFetch(sim.options().logLines.mid(0, 30)));
    const QList<QByteArray> sent{"pw", "console lines infinity", "console columns 200", "show log"};
    EXPECT_EQ(sim.receivedLines(), sent);
    // On the wire every line ends as RFC 854 ends a bare carriage return: CR NUL.
    const QByteArray crNul("\r\0", 2);
    EXPECT_EQ(sim.receivedBytes(), MakeNegoReply(sim.options().negotiation) + "pw" + crNul +
                                       "console lines infinity" + crNul + "console columns 200" +
                                       crNul + "show log" + crNul);
    EXPECT_TRUE(form->isVisible()); // an interactive run stays open
}

// Over telnet the same log is telnet: commands taken out (a request among them refused), a
// doubled 255 one byte, NULs dropped; the rest lands as it came.
TEST_F(FetchAgainstRouter, EveryByteOfTheLogIsReadAsTelnet)
{
    const QList<QByteArray> log = everyByteLog();
    sim.options().logLines = log;
    ASSERT_TRUE(fetchOnce());
    QByteArray text = TelnetFilter().feed(joinLogLines(log)).text;
    text.removeIf([](char c) { return c == '\0'; });
    EXPECT_EQ(readFileBytes("Kelmora.txt"), fileAfterFirstFetch(splitLogLines(text)));
    // The WILL in the log is refused once more than in the option reply, as the router reads
    // once its session is over.
    ASSERT_TRUE(runUntil([this] { return sim.sessions() == 1; }));
    const QByteArray dont = QByteArray::fromHex("FFFE01");
    EXPECT_EQ(sim.receivedBytes().count(dont),
              MakeNegoReply(sim.options().negotiation).count(dont) + 1);
}

// A log past the reply's bound ends the fetch there, with the router still sending, and leaves
// the file alone.
TEST_F(FetchAgainstRouter, ALogPastTheBoundLeavesTheFileAlone)
{
    sim.options().hugeLogBytes = 4 << 20;
    listen();
    makeForm();
    form->fetch().setMaxReplyBytesForTest(1 << 20);
    startFetch();
    ASSERT_TRUE(fetchEnded());
    EXPECT_EQ(status(), QString::fromUtf8(Texts::replyTooLarge));
    EXPECT_FALSE(QFile::exists("Kelmora.txt"));
    EXPECT_TRUE(form->trace().text().contains(
        cp932Text(Texts::TraceOnly::replyTooLarge).replace("%1", "1")));
}

// A router that asks for BINARY (option 0) first gets it refused like any other option.
TEST_F(FetchAgainstRouter, OptionZeroFirstIsRefusedAsOptionZero)
{
    sim.options().negotiation = QByteArray::fromHex("fffd00fffb00fffd18fffb01");
    ASSERT_TRUE(fetchOnce());
    EXPECT_EQ(sim.optionReply(), QByteArray::fromHex("fffc00fffe00fffc18fffe01"));
    EXPECT_EQ(readFileBytes("Kelmora.txt"), fileAfterFirstFetch(sim.options().logLines));
}

TEST_F(FetchAgainstRouter, SecondFetchAppendsOnlyTheNewLines)
{
    sim.options().addLinesPerSession = 3;
    listen();
    makeForm();
    const QList<QByteArray> first = sim.options().logLines;
    startFetch();
    ASSERT_TRUE(runUntil([this] { return status() == QStringLiteral("ログ書き出し終了"); }));
    ASSERT_TRUE(runUntil([this] { return sim.options().logLines.size() == 33; }));
    const QList<QByteArray> second = sim.options().logLines;
    ui.Button1->click();
    ASSERT_TRUE(runUntil([this] {
        return sim.sessionsStarted() == 2 && status() == QStringLiteral("ログ書き出し終了");
    }));
    EXPECT_EQ(readFileBytes("Kelmora.txt"), fileAfterFirstFetch(second));
    EXPECT_TRUE(form->trace().text().contains(cp932Text("新ログ検索成功")));
    Q_UNUSED(first);
}

TEST_F(FetchAgainstRouter, ClearedRouterLogAddsASeparator)
{
    listen();
    makeForm();
    const QList<QByteArray> first = sim.options().logLines;
    startFetch();
    ASSERT_TRUE(runUntil([this] { return status() == QStringLiteral("ログ書き出し終了"); }));
    const QList<QByteArray> second = generateLogLines(2, defaultLogStart().addDays(3), 7);
    sim.options().logLines = second;
    ui.Button1->click();
    ASSERT_TRUE(runUntil([this] {
        return sim.sessionsStarted() == 2 && status() == QStringLiteral("ログ書き出し終了");
    }));
    EXPECT_EQ(readFileBytes("Kelmora.txt"), fileAfterFirstFetch(first) + QByteArray(40, '=') +
                                                "\r\n" + fileAfterFirstFetch(second));
}

TEST_F(FetchAgainstRouter, NulsAfterCrAndSplitRepliesGiveTheSameFile)
{
    sim.options().crNul = true;
    sim.options().splitReplies = 7;
    listen();
    makeForm();
    startFetch();
    ASSERT_TRUE(runUntil([this] { return status() == QStringLiteral("ログ書き出し終了"); }));
    EXPECT_EQ(readFileBytes("Kelmora.txt"), fileAfterFirstFetch(sim.options().logLines));
    EXPECT_TRUE(form->trace().text().contains(cp932Text("Null削除")));
}

TEST_F(FetchAgainstRouter, WrongPasswordFailsTheLoginAndWritesNoFile)
{
    listen();
    makeForm();
    startFetch();
    ui.MaskEdit1->setText(QStringLiteral("wrong"));
    ASSERT_TRUE(fetchEnded());
    EXPECT_EQ(status(), QStringLiteral("ログインに失敗しました"));
    EXPECT_TRUE(form->trace().text().endsWith(cp932Text("終了のため切断しました") + "\r\n" +
                                              cp932Text("ログイン失敗")));
    EXPECT_FALSE(QFile::exists("Kelmora.txt"));
}

TEST_F(FetchAgainstRouter, LogWithoutPromptIsMergedWhenTheWaitExpires)
{
    sim.options().noPromptAfterLog = true;
    listen();
    makeForm();
    startFetch();
    ASSERT_TRUE(runUntil([this] { return status() == QStringLiteral("ログ書き出し終了"); }));
    QList<QByteArray> lines{""};
    lines += sim.options().logLines;
    EXPECT_EQ(readFileBytes("Kelmora.txt"), joinLogLines(lines));
}

// A router that prompts together with its option requests is answered at the option reply.
TEST_F(FetchAgainstRouter, APromptSentWithTheRequestsIsAnswered)
{
    sim.options().promptWithNegotiation = true;
    sim.options().optionReplyWaitMs = -1;
    ASSERT_TRUE(fetchOnce());
    EXPECT_EQ(readFileBytes("Kelmora.txt"), fileAfterFirstFetch(sim.options().logLines));
    EXPECT_EQ(sim.receivedLines().value(0), QByteArray("pw"));
}

// Requests in later rounds, which the router waits to have answered before it prompts, are
// refused at once, each traced as the first reply is.
TEST_F(FetchAgainstRouter, LaterRoundsOfRequestsAreRefusedAtOnce)
{
    const QByteArray round2 = QByteArray::fromHex("fffd1ffffb05fffe21");
    const QByteArray round3 = QByteArray::fromHex("fffb2c");
    sim.options().laterNegotiation = {round2, round3};
    sim.options().optionReplyWaitMs = -1;
    ASSERT_TRUE(fetchOnce());
    EXPECT_EQ(readFileBytes("Kelmora.txt"), fileAfterFirstFetch(sim.options().logLines));
    // The first reply as ever, then a refusal of each WILL and DO and no answer to the DONT.
    EXPECT_EQ(sim.optionReply(), MakeNegoReply(sim.options().negotiation) +
                                     QByteArray::fromHex("fffc1ffffe05") +
                                     QByteArray::fromHex("fffe2c"));
    const QByteArray refusal = "\r\n" + cp932Text("受信文字列:") +
                               "FF FD 1F FF FB 05 FF FE 21 \r\n" +
                               cp932Text("telnetネゴシエーション受信") + "\r\n" +
                               cp932Text("送信文字列:") + "\r\nFF FC 1F FF FE 05 ";
    EXPECT_TRUE(form->trace().text().contains(refusal));
}

// The log falls silent mid-line for longer than TimeOut2: the whole lines before are merged,
// and the next fetch, whole, adds the rest: every line once.
TEST_F(FetchAgainstRouter, APauseInTheLogKeepsWholeLinesAndTheNextFetchTheRest)
{
    sim.options().logPauseMs = 1000;
    sim.options().logPauseEvery = 12;
    ASSERT_TRUE(fetchOnce());
    QList<QByteArray> lines{""};
    lines += sim.options().logLines.mid(0, 12);
    EXPECT_EQ(readFileBytes("Kelmora.txt"), joinLogLines(lines));
    EXPECT_TRUE(form->trace().text().contains(cp932Text("行の途中で途切れたため書き出さない部分:") +
                                              "\r\n" + sim.options().logLines.at(12).left(11)));
    EXPECT_TRUE(form->fetch().logEndedBySilence());

    sim.options().logPauseMs = 0;
    ASSERT_TRUE(fetchAgain(1));
    EXPECT_EQ(readFileBytes("Kelmora.txt"), fileAfterFirstFetch(sim.options().logLines));
    EXPECT_FALSE(form->fetch().logEndedBySilence());
}

// After a whole fetch, a log cut by silence before the line the file ends with is only the
// start of the log, already in the file: the file stays as it is, and the next whole fetch adds
// just the new lines.
TEST_F(FetchAgainstRouter, APauseBeforeTheLastKnownLineLeavesTheFileAlone)
{
    ASSERT_TRUE(fetchOnce());
    const QByteArray first = readFileBytes("Kelmora.txt");
    sim.options().logLines += generateLogLines(5, defaultLogStart().addDays(2));
    sim.options().logPauseMs = 1000;
    sim.options().logPauseEvery = 12;
    ASSERT_TRUE(
        fetchAgain(1, QStringLiteral("ログが途中で途切れました-Kelmora.txtは変更していません")));
    EXPECT_EQ(readFileBytes("Kelmora.txt"), first);

    sim.options().logPauseMs = 0;
    ASSERT_TRUE(fetchAgain(2));
    EXPECT_EQ(readFileBytes("Kelmora.txt"), fileAfterFirstFetch(sim.options().logLines));
}

TEST_F(FetchAgainstRouter, UnattendedRunClosesOnlyAfterTheMerge)
{
    listen();
    makeForm({"/Auto"});
    QSignalSpy closed(form.get(), &TForm1::closed);
    form->show();
    ASSERT_TRUE(runUntil([&] { return closed.count() == 1; }));
    EXPECT_EQ(status(), QStringLiteral("ログ書き出し終了"));
    EXPECT_TRUE(QFile::exists("Kelmora.txt"));
}

TEST_F(FetchAgainstRouter, UnattendedRunStaysOpenWhenRefused)
{
    makeForm({"/Auto"});
    QSignalSpy closed(form.get(), &TForm1::closed);
    form->show();
    ASSERT_TRUE(runUntil([this] { return status() == QStringLiteral("telnetが使用中です"); }));
    QTest::qWait(300); // anything that would close it has had its chance
    EXPECT_EQ(closed.count(), 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->AutoMode, 1);
}

} // namespace
