// The outcome file of runs started from the window: each press of 実行 is one run, its merge
// counted for it alone, and a window run has no exit status.
#include "logfile/RunRecord.h"
#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSim.h"

#include <QDir>
#include <QPushButton>
#include <QTest>

#include "MainWindowFixture.h"

namespace {

class MainWindowRun : public MainWindow {
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        sim.options().password = "pw";
        sim.options().logLines = generateLogLines(10);
        sim.options().pauseMs = 5;
        ASSERT_TRUE(sim.listen(QHostAddress::LocalHost, 0));
        address = QStringLiteral("127.0.0.1:%1").arg(sim.port());
    }
    void TearDown() override
    {
        MainWindow::TearDown();
        QDir::setCurrent(oldCwd);
    }
    // Presses 実行 and waits for the run's outcome file to change.
    RunRecord pressAndRead()
    {
        const QByteArray before = readFileBytes(record());
        QTest::mouseClick(ui.Button1, Qt::LeftButton);
        EXPECT_TRUE(runEventsUntil([&] { return readFileBytes(record()) != before; }, 15000));
        return readRunRecord(record());
    }
    QString record() const { return dir.path() + "/varnok-run.txt"; }

    QString oldCwd;
    RouterSim sim;
    QString address;
};

TEST_F(MainWindowRun, EachPressLeavesItsOwnOutcome)
{
    writeSettings("IPAddress=" + address.toLatin1() +
                  "\r\nSavePassword=1\r\nPassword=pw\r\nTimeOut1=3000\r\nTimeOut2=200\r\n");
    auto form = makeForm();
    form->show();

    const RunRecord merged = pressAndRead();
    ASSERT_EQ(merged.state, RunRecord::State::Read);
    EXPECT_EQ(merged.status, QStringLiteral("ログ書き出し終了"));
    EXPECT_EQ(merged.result, RunRecord::Result::Ok);
    EXPECT_TRUE(merged.merged);
    EXPECT_EQ(merged.linesAdded, form->log().linesAdded());
    EXPECT_GT(merged.linesAdded, 0);
    EXPECT_FALSE(merged.unattended);
    EXPECT_EQ(merged.exitStatus, std::nullopt);
    EXPECT_EQ(merged.address, address);

    // The next press fails: the merge of the one before is not this run's.
    ui.MaskEdit1->setText(QStringLiteral("wrong"));
    const RunRecord failed = pressAndRead();
    EXPECT_EQ(failed.status, QStringLiteral("ログインに失敗しました"));
    EXPECT_EQ(failed.result, RunRecord::Result::Failed);
    EXPECT_FALSE(failed.merged);
    EXPECT_EQ(failed.linesAdded, 0);
    EXPECT_TRUE(merged.ended <= failed.started);

    // A wait that cannot expire ends the run at the press, and says so there too.
    ui.SpinEdit1->setValue(0);
    const RunRecord refused = pressAndRead();
    EXPECT_EQ(refused.status, ui.Edit2->text());
    EXPECT_EQ(refused.result, RunRecord::Result::Failed);
}

} // namespace
