// A fetch over a link that logs in itself (SSH): no wait and no telnet until the console is
// there, then the same conversation from the prompt on; the link's trace lines and refusals.
#include "FetchFixture.h"

#include "fetch/StatusTexts.h"
#include "translations/Language.h"

#include <QCoreApplication>

namespace {

class FetchOverSsh : public FetchTest {
protected:
    void SetUp() override
    {
        window.addressText = QStringLiteral("ssh://admin@192.0.2.1:2222");
        socket.sshLink = true;
    }
    // Started and logged in: the console is there.
    void loggedIn()
    {
        fetch.start();
        socket.accept();
        take();
    }
};

TEST_F(FetchOverSsh, StartsTheLinkWithThePasswordAndNoWait)
{
    fetch.start();
    const QStringList started = take();
    EXPECT_TRUE(started.contains(status(Texts::sshStarted)));
    EXPECT_TRUE(started.contains("address:ssh://admin@192.0.2.1:2222"));
    EXPECT_TRUE(started.contains("password:secret"));
    EXPECT_EQ(started.last(), "open");
    EXPECT_FALSE(started.contains("timer:start")) << "the link keeps its own deadline";
    EXPECT_FALSE(started.contains("port:23"));
    EXPECT_EQ(fetch.FetchState(), State::Negotiating);
}

TEST_F(FetchOverSsh, TheConsoleThereIsWherePasswordSentLeavesTelnet)
{
    fetch.start();
    take();
    socket.accept();
    EXPECT_EQ(take(), QStringList{} << lineAdded("正常接続", true) << "trace-repaint"
                                    << status("正常接続") << arm(3000));
    EXPECT_EQ(fetch.FetchState(), State::WaitPrompt1);
    socket.arrive(Router::loggedIn);
    EXPECT_EQ(fetch.FetchState(), State::WaitPrompt2);
    EXPECT_TRUE(take().contains(sentEvent("console lines infinity\r")));
    socket.arrive(Router::prompt);
    socket.arrive(Router::prompt);
    EXPECT_EQ(fetch.FetchState(), State::ReceivingLog);
    EXPECT_TRUE(take().contains(sentEvent("show log\r")));
}

TEST_F(FetchOverSsh, TheLinksStepsGoToTheTrace)
{
    fetch.start();
    socket.onTrace(QStringLiteral("ホスト鍵: 256 SHA256:abc (ED25519)"));
    EXPECT_NE(Cp932::toUnicode(trace.text()).indexOf("ホスト鍵: 256 SHA256:abc (ED25519)"), -1);
}

TEST_F(FetchOverSsh, EveryRefusalEndsTheFetchWithItsOwnText)
{
    const struct {
        LoginRefusal refusal;
        const char* text;
    } cases[] = {
        {LoginRefusal::HostKeyUnknown, Texts::hostKeyUnknown},
        {LoginRefusal::HostKeyDeclined, Texts::hostKeyDeclined},
        {LoginRefusal::HostKeyChanged, Texts::hostKeyChanged},
        {LoginRefusal::HostKeyRevoked, Texts::hostKeyRevoked},
        {LoginRefusal::HostKeyUnchecked, Texts::hostKeyUnchecked},
        {LoginRefusal::LoginRefused, Texts::sshLoginFailed},
        {LoginRefusal::NoShell, Texts::sshNoShell},
        {LoginRefusal::HungUp, Texts::sshHungUp},
        {LoginRefusal::ProtocolFailed, Texts::sshFailed},
        {LoginRefusal::NoCommonAlgorithm, Texts::sshNoCommonAlgorithm},
    };
    for (const auto& c : cases) {
        FetchRig rig;
        rig.window.addressText = QStringLiteral("ssh://admin@192.0.2.1");
        rig.socket.sshLink = true;
        rig.fetch.start();
        rig.take();
        rig.socket.onRefused(c.refusal, QStringLiteral("libssh says why"));
        const QStringList effects = rig.take();
        EXPECT_EQ(effects.mid(effects.size() - 2), (QStringList{status(c.text), "button:on"}))
            << c.text;
        EXPECT_EQ(rig.fetch.FetchState(), State::Idle);
        EXPECT_EQ(rig.fetch.hostKeyUnknown(), c.refusal == LoginRefusal::HostKeyUnknown);
        EXPECT_NE(Cp932::toUnicode(rig.trace.text()).indexOf("libssh says why"), -1);
    }
}

// libssh's few fixed sentences are traced in the user's words, libssh's own after them.
TEST(FetchOverSshReason, LibsshsWordsInTheUsersLanguage)
{
    const struct {
        const char* locale;
        const char* line;
    } rows[] = {
        {"ja_JP", "\r\nサーバーが接続を切りました (Socket error: disconnected)"},
        {"en_US", "\r\nSocket error: disconnected"},
    };
    for (const auto& row : rows) {
        installTranslations(*QCoreApplication::instance(),
                            QLocale(QString::fromLatin1(row.locale)));
        FetchRig rig;
        rig.window.addressText = QStringLiteral("ssh://admin@192.0.2.1");
        rig.socket.sshLink = true;
        rig.fetch.start();
        rig.socket.onRefused(LoginRefusal::HungUp, QStringLiteral("Socket error: disconnected"));
        const QString trace = Cp932::toUnicode(rig.trace.text());
        EXPECT_NE(trace.indexOf(QString::fromUtf8(row.line)), -1) << row.locale;
        EXPECT_EQ(trace.count(QStringLiteral("Socket error: disconnected")), 1) << row.locale;
        removeTranslations(*QCoreApplication::instance());
    }
}

TEST_F(FetchOverSsh, AServerHangingUpBeforeItsConsoleSpokeIsSaid)
{
    loggedIn();
    socket.close();
    EXPECT_TRUE(take().contains(status(Texts::sshHungUp)));
    // After the console has spoken, an end is the router's ordinary hang-up.
    loggedIn();
    socket.arrive("\r\nWelc");
    take();
    socket.close();
    EXPECT_TRUE(take().contains(status(Texts::ended)));
}

TEST_F(FetchOverSsh, ATelnetAddressStaysTelnet)
{
    window.addressText = QStringLiteral("192.0.2.1");
    socket.sshLink = false;
    fetch.start();
    const QStringList started = take();
    EXPECT_TRUE(started.contains("port:23"));
    EXPECT_TRUE(started.contains(status(Texts::negotiationStarted)));
    EXPECT_FALSE(started.join(' ').contains("password:"));
}

} // namespace
