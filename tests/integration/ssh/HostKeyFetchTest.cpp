// The host key at the window and in /Auto: revoked, changed, unreadable lines, every way of
// declining, the server leaving while the question is open, and the stored line.
#include "SshFetchFixture.h"

#include "platform/Desktop.h"
#include "shell/Outcome.h"

#include <QLabel>
#include <QTextDocument>

namespace {

// The simulator's key as a known_hosts line for name.
QByteArray keyLine(const QByteArray& name, const QString& hostKey)
{
    QProcess p;
    p.start("ssh-keygen", {"-y", "-f", hostKey});
    p.waitForFinished(10000);
    const QList<QByteArray> words = p.readAllStandardOutput().trimmed().split(' ');
    return words.size() < 2 ? QByteArray() : name + ' ' + words[0] + ' ' + words[1];
}

const QByteArray otherKey =
    "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBOszoMClpJxEaHQgrd5EAY5sgJNpCF3A7LbvNDg88+w";

class HostKeyFetch : public SshFetch {
protected:
    void SetUp() override
    {
        SshFetch::SetUp();
        ASSERT_TRUE(sim.listenSsh(hostKey)) << sim.errorString().toStdString();
        address = QStringLiteral("ssh://admin@127.0.0.1:%1").arg(sim.port());
        hostName = QStringLiteral("[127.0.0.1]:%1").arg(sim.port()).toLatin1();
        mine = keyLine(hostName, hostKey);
        ASSERT_FALSE(mine.isEmpty());
    }
    // Nothing was sent after the key: no login tried, no connection left, no question asked.
    void expectRefusedBeforeLogin()
    {
        EXPECT_EQ(sim.sshLoginAttempts(), 0);
        EXPECT_FALSE(QFile::exists("Kelmora.txt"));
        EXPECT_TRUE(noConnectionLeft());
    }
    QByteArray mine;
};

// A revoked key is refused whatever else the file says of it, and never offered for storing.
TEST_F(HostKeyFetch, ARevokedKeyIsRefusedAndNeverOffered)
{
    for (const QByteArray& file :
         {"@revoked " + mine + "\n" + mine + "\n", mine + "\n@revoked " + mine + "\n",
          "@revoked " + mine + "\n", "@revoked * " + mine.mid(mine.indexOf(' ') + 1) + "\n"}) {
        storeKnownHosts(file);
        makeForm();
        answerQuestion("登録して接続");
        ui.Button1->click();
        ASSERT_TRUE(endsWith(Texts::hostKeyRevoked)) << status().toStdString();
        EXPECT_EQ(questions, 0);
        EXPECT_EQ(readFileBytes(knownHosts), file);
        EXPECT_TRUE(traceText().contains("@revoked")) << traceText().toStdString();
        expectRefusedBeforeLogin();
    }
}

// A line for this router that cannot be read may be the one that revokes its key: nothing is
// told, nothing offered. Other routers' broken lines, long ones included, are theirs.
TEST_F(HostKeyFetch, ABrokenLineForTheRouterStopsButOtherRoutersLinesDoNot)
{
    const QByteArray broken = hostName + " ssh-ed25519 AAAA!!!!\n";
    storeKnownHosts(broken + mine + "\n");
    makeForm();
    answerQuestion("登録して接続");
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::hostKeyUnchecked)) << status().toStdString();
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(traceText().contains(QStringLiteral("の1行目"))) << traceText().toStdString();
    EXPECT_EQ(sim.sessionsStarted(), 0) << "refused before any byte of SSH";
    EXPECT_TRUE(noConnectionLeft());

    storeKnownHosts(
        "10.0.0.1 ssh-ed25519 AAAA!!!!\n@cert-authority * ssh-rsa x\n10.0.0.2 ssh-rsa " +
        QByteArray(9000, 'Q') + "\n" + mine + "\n");
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::logWritten)) << status().toStdString();
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(noConnectionLeft());
}

// The warning names both keys in a fixed-pitch font, the file and the line, and the command that
// removes the stored key; the trace says the same, and an unattended run's outcome in one line.
TEST_F(HostKeyFetch, AChangedKeyShowsBothKeysWhereTheStoredOneIsAndHowToRemoveIt)
{
    storeKnownHosts("# routers\n" + hostName + ' ' + otherKey + "\n");
    const QString stored = QStringLiteral("256 SHA256:");
    const QString offered = keygenLine(hostKey);
    const QString command =
        QStringLiteral("ssh-keygen -R '%1' -f %2").arg(QString::fromLatin1(hostName), knownHosts);
    makeForm();
    bool rich = false;
    whenBox("HostKeyChanged", [&rich](QMessageBox* box) {
        // Drawn as rich text, so the font holds: no markup shows.
        const auto* label = box->findChild<QLabel*>("qt_msgbox_informativelabel");
        rich =
            label && (label->textFormat() == Qt::RichText ||
                      (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text())));
        clickButton(box, "閉じる");
    });
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::hostKeyChanged)) << status().toStdString();
    ASSERT_TRUE(runUntil([this] { return questions == 1; }));
    EXPECT_TRUE(rich);
    EXPECT_TRUE(noConnectionLeft()) << "closed before the warning shows";
    const QString shown = QString(question).replace(QChar::Nbsp, ' ');
    const QString where = QStringLiteral("%1 の2行目").arg(knownHosts);
    for (const QString& part : {offered, command, where, fixedFontFamily()})
        EXPECT_TRUE(shown.contains(part)) << part.toStdString() << "\n" << shown.toStdString();
    EXPECT_EQ(shown.count(stored), 2);
    const QString trace = traceText();
    for (const QString& part : {offered, command, where})
        EXPECT_TRUE(trace.contains(part)) << part.toStdString() << "\n" << trace.toStdString();
    expectRefusedBeforeLogin();

    form.reset();
    questions = 0;
    makeForm({"/Auto"});
    ASSERT_TRUE(endsWith(Texts::hostKeyChanged)) << status().toStdString();
    EXPECT_EQ(questions, 0);
    ASSERT_NE(form->fetch().hostKeyChange(), nullptr);
    const QString line = outcomeLine(status(), false, 0, false, false, QString(),
                                     hostKeyChangeNote(*form->fetch().hostKeyChange()));
    EXPECT_FALSE(line.contains('\n'));
    for (const QString& part : {offered, command, knownHosts})
        EXPECT_TRUE(line.contains(part)) << line.toStdString();
}

// 中止, Escape and the title bar's close each decline, and each closes its connection at once.
TEST_F(HostKeyFetch, EveryWayOfDecliningClosesTheConnection)
{
    const std::function<void(QMessageBox*)> ways[] = {
        [](QMessageBox* box) { clickButton(box, "中止"); },
        [](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); },
        [](QMessageBox* box) { box->close(); },
    };
    makeForm();
    int asked = 0;
    for (const auto& decline : ways) {
        whenBox("HostKeyQuestion", decline);
        ui.Button1->click();
        ASSERT_TRUE(endsWith(Texts::hostKeyDeclined)) << asked << ": " << status().toStdString();
        EXPECT_EQ(questions, ++asked);
        EXPECT_EQ(clientSocketsTo(quint16(sim.port())), 0) << asked;
    }
    EXPECT_FALSE(QFile::exists(knownHosts));
    expectRefusedBeforeLogin();
}

// A server that hangs up while the question is open takes the question with it: nothing is
// stored, and the trace says why the fetch ended.
TEST_F(HostKeyFetch, TheServerLeavingClosesTheQuestionAndNothingIsStored)
{
    makeForm();
    int shut = 0;
    whenBox("HostKeyQuestion", [&](QMessageBox*) { shut = hangUpServerSide(quint16(sim.port())); });
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::sshHungUp)) << status().toStdString();
    EXPECT_GT(shut, 0);
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    EXPECT_TRUE(traceText().contains(QStringLiteral("ホスト鍵の確認中にサーバーが切断しました")))
        << traceText().toStdString();
    EXPECT_FALSE(QFile::exists(knownHosts));
    EXPECT_TRUE(noConnectionLeft());
}

// Another router's last line without its line end stays byte for byte and gets one; the new key
// is a line of its own, found again at the next fetch; a new file is the user's alone.
TEST_F(HostKeyFetch, AStoredKeyIsALineOfItsOwnAndFoundAgain)
{
    const QByteArray router2 = "[127.0.0.1]:1 " + otherKey;
    storeKnownHosts(router2);
    ASSERT_TRUE(
        QFile::setPermissions(knownHosts, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    makeForm();
    answerQuestion("登録して接続");
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::logWritten)) << status().toStdString();
    EXPECT_EQ(readFileBytes(knownHosts), router2 + "\n" + mine + "\n");
    // OpenSSH's own tools find it there.
    QProcess keygen;
    keygen.start("ssh-keygen", {"-F", QString::fromLatin1(hostName), "-f", knownHosts});
    ASSERT_TRUE(keygen.waitForFinished(10000));
    EXPECT_EQ(keygen.exitCode(), 0);
    EXPECT_TRUE(keygen.readAllStandardOutput().contains(mine));
    EXPECT_EQ(QFile::permissions(knownHosts) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    ui.Button1->click();
    ASSERT_TRUE(runUntil([&] { return sim.sessionsStarted() == 2; }));
    ASSERT_TRUE(endsWith(Texts::logWritten)) << status().toStdString();
    EXPECT_EQ(questions, 1);

    ASSERT_TRUE(QFile::remove(knownHosts));
    answerQuestion("登録して接続");
    ui.Button1->click();
    ASSERT_TRUE(runUntil([&] { return sim.sessionsStarted() == 3; }));
    ASSERT_TRUE(endsWith(Texts::logWritten)) << status().toStdString();
    EXPECT_EQ(readFileBytes(knownHosts), mine + "\n");
    EXPECT_EQ(QFile::permissions(knownHosts) & ~(QFile::ReadUser | QFile::WriteUser),
              QFile::ReadOwner | QFile::WriteOwner);
    EXPECT_TRUE(noConnectionLeft());
}

} // namespace
