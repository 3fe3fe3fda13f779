// The real main window fetching over SSH from the simulated router, its host key made for the
// test, in a temporary home and current directory.
#include "SshFetchFixture.h"

namespace {

TEST_F(SshFetch, FirstContactShowsTheKeyStoresItWhenAcceptedAndFetchesTwice)
{
    sim.options().addLinesPerSession = 4;
    listen();
    makeForm();
    answerQuestion("登録して接続");
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::logWritten)) << status().toStdString();
    EXPECT_EQ(questions, 1);
    EXPECT_TRUE(question.contains(QString::fromLatin1(hostName)));
    EXPECT_TRUE(question.contains("ED25519"));
    const QString fingerprint = keygenLine(hostKey);
    ASSERT_FALSE(fingerprint.isEmpty());
    EXPECT_TRUE(question.replace(QChar::Nbsp, ' ').contains(fingerprint)) << question.toStdString();
    EXPECT_TRUE(readFileBytes(knownHosts).startsWith(hostName + " ssh-ed25519 "));
    EXPECT_EQ(form->log().linesAdded(), 30 + 3); // the log, between two blank lines and the prompt
    EXPECT_TRUE(noConnectionLeft());

    // The stored key is known now: no question, and only the new lines join the file.
    const QByteArray stored = readFileBytes(knownHosts);
    ASSERT_TRUE(runUntil([&] { return sim.sessions() == 1; }));
    const QByteArray newest = sim.options().logLines.last();
    ui.Button1->click();
    ASSERT_TRUE(runUntil([&] { return sim.sessionsStarted() == 2; }));
    ASSERT_TRUE(endsWith(Texts::logWritten)) << status().toStdString();
    EXPECT_EQ(questions, 1);
    EXPECT_EQ(form->log().linesAdded(), 4);
    EXPECT_EQ(readFileBytes(knownHosts), stored);
    const QList<QByteArray> file = splitLogLines(readFileBytes("Kelmora.txt"));
    EXPECT_EQ(file.count(newest), 1);
    EXPECT_TRUE(noConnectionLeft());
}

TEST_F(SshFetch, TheConversationAfterTheLoginIsTheTelnetOneAndTheTraceShowsTheSshSteps)
{
    listen();
    makeForm();
    answerQuestion("登録して接続");
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::logWritten));
    EXPECT_EQ(sim.receivedLines(),
              (QList<QByteArray>{"console lines infinity", "console columns 200", "show log"}));
    const QString trace = traceText();
    for (const QString& part :
         {QStringLiteral("SSHサーバー: SSH-2.0-libssh"),
          QStringLiteral("ホスト鍵: ") + keygenLine(hostKey),
          QStringLiteral("サーバーの認証方式: password"), QStringLiteral("認証方式: password"),
          QStringLiteral("シェル開始 (端末 ANSI, 200桁)"), text(Texts::promptReceived)})
        EXPECT_TRUE(trace.contains(part)) << part.toStdString();
    EXPECT_FALSE(trace.contains("pw\r")) << "the password never reaches the trace";
    EXPECT_FALSE(trace.contains(QStringLiteral("パスワードプロンプト受信")));
}

// A shell's bytes are no telnet: every byte value, 255 and what would be telnet commands
// included, lands in the file as the console sent it, and nothing goes back but the commands.
TEST_F(SshFetch, EveryByteOfTheLogLandsAsItCame)
{
    const QList<QByteArray> log = everyByteLog();
    sim.options().logLines = log;
    listen();
    makeForm();
    answerQuestion("登録して接続");
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::logWritten)) << status().toStdString();
    QList<QByteArray> lines{""};
    lines << log << ""
          << "> ";
    EXPECT_EQ(readFileBytes("Kelmora.txt"), joinLogLines(lines));
    EXPECT_EQ(sim.receivedLines(),
              (QList<QByteArray>{"console lines infinity", "console columns 200", "show log"}));
    EXPECT_FALSE(traceText().contains(QString::fromUtf8("Null削除")));
}

// A console that writes CR LF through a terminal keeping ONLCR sends CR CR LF: the file gets the
// same bytes and lines as from a console without it, also when the arrivals split the CRs apart
// and when silence ends the log.
TEST_F(SshFetch, AConsoleBehindATerminalThatKeepsOnlcrLandsAsWithout)
{
    struct Row {
        int split;
        bool noPrompt;
    };
    listen();
    for (const Row r : {Row{0, false}, Row{1, false}, Row{0, true}}) {
        sim.options().splitReplies = r.split;
        sim.options().noPromptAfterLog = r.noPrompt;
        QByteArray files[2];
        int added[2] = {};
        for (bool onlcr : {false, true}) {
            sim.options().sshOnlcr = onlcr;
            QFile::remove("Kelmora.txt");
            makeForm();
            answerQuestion("登録して接続");
            ui.Button1->click();
            ASSERT_TRUE(endsWith(Texts::logWritten)) << status().toStdString();
            files[onlcr] = readFileBytes("Kelmora.txt");
            added[onlcr] = form->log().linesAdded();
            EXPECT_TRUE(noConnectionLeft());
        }
        EXPECT_EQ(files[1], files[0]) << r.split << r.noPrompt;
        EXPECT_EQ(added[1], added[0]);
        EXPECT_EQ(added[0], r.noPrompt ? 30 + 1 : 30 + 3);
        EXPECT_FALSE(files[1].contains("\r\r"));
    }
}

TEST_F(SshFetch, ALogPastTheBoundLeavesTheFileAlone)
{
    sim.options().hugeLogBytes = 4 << 20;
    listen();
    makeForm();
    form->fetch().setMaxReplyBytesForTest(1 << 20);
    answerQuestion("登録して接続");
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::replyTooLarge)) << status().toStdString();
    EXPECT_FALSE(QFile::exists("Kelmora.txt"));
}

// libssh reads %d, %u, %h, %p and %r in a known_hosts path: a folder named with a % (or a blank)
// must still have its key stored beside its settings file, exactly there, and found again.
TEST_F(SshFetch, TheKnownHostsBesideTheSettingsIsThatFileWhateverTheFolderIsCalled)
{
    listen();
    const char* const names[] = {"two words", "pct50%", "a%db", "100%%"};
    for (const char* name : names) {
        settingsFolder = dir.path() + '/' + QString::fromUtf8(name);
        ASSERT_TRUE(QDir().mkpath(settingsFolder));
        knownHosts = settingsFolder + "/known_hosts";
        form.reset();
        makeForm();
        answerQuestion("登録して接続");
        ui.Button1->click();
        ASSERT_TRUE(endsWith(Texts::logWritten)) << name << ": " << status().toStdString() << "\n"
                                                 << traceText().toStdString();
        EXPECT_TRUE(readFileBytes(knownHosts).startsWith(hostName + " ssh-ed25519 ")) << name;
        ui.Button1->click(); // the stored key is found: no second question
        ASSERT_TRUE(runUntil([&] { return !ui.Button1->isEnabled(); }));
        ASSERT_TRUE(endsWith(Texts::logWritten)) << name << ": " << status().toStdString();
    }
    EXPECT_EQ(questions, int(std::size(names)));
    int stored = 0;
    for (QDirIterator it(dir.path(), {"known_hosts"}, QDir::Files, QDirIterator::Subdirectories);
         it.hasNext(); it.next())
        ++stored;
    EXPECT_EQ(stored, int(std::size(names))); // none anywhere else
}

// A known_hosts that is there but is no file to read is no known_hosts without the key: nothing is
// offered for storing, nothing is sent, and a FIFO does not hold the window up.
TEST_F(SshFetch, AKnownHostsThatCannotBeReadIsNoUnknownKey)
{
    listen();
    ASSERT_EQ(::mkfifo(QFile::encodeName(knownHosts).constData(), 0600), 0);
    makeForm();
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::hostKeyUnchecked)) << status().toStdString();
    EXPECT_EQ(questions, 0);
    EXPECT_EQ(sim.sshLoginAttempts(), 0);
    EXPECT_TRUE(QFileInfo(knownHosts).exists() && !QFileInfo(knownHosts).isFile());
    EXPECT_TRUE(traceText().contains("known_hosts: ")) << traceText().toStdString();
    EXPECT_TRUE(noConnectionLeft());
}

TEST_F(SshFetch, DecliningTheKeyEndsTheFetchBeforeAnyLogin)
{
    listen();
    makeForm();
    answerQuestion("中止");
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::hostKeyDeclined)) << status().toStdString();
    EXPECT_FALSE(QFile::exists(knownHosts));
    EXPECT_EQ(sim.sshLoginAttempts(), 0);
    EXPECT_FALSE(QFile::exists("Kelmora.txt"));
    EXPECT_TRUE(noConnectionLeft());
}

TEST_F(SshFetch, AnUnattendedRunRefusesAnUnknownKeyAndStaysOpen)
{
    listen();
    makeForm({"/Auto"});
    ASSERT_TRUE(endsWith(Texts::hostKeyUnknown)) << status().toStdString();
    EXPECT_EQ(questions, 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(form->fetch().hostKeyUnknown());
    EXPECT_EQ(sim.sshLoginAttempts(), 0);
    EXPECT_FALSE(QFile::exists(knownHosts));
    EXPECT_TRUE(noConnectionLeft());
}

TEST_F(SshFetch, AChangedKeyIsRefusedAndTheStoredOneLeftAlone)
{
    listen();
    // Another router's key under this address.
    const QByteArray other =
        hostName +
        " ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBOszoMClpJxEaHQgrd5EAY5sgJNpCF3A7LbvNDg88+w\n";
    storeKnownHosts(other);
    makeForm();
    // No question: only the warning, once the connection is closed.
    whenBox("HostKeyChanged", [](QMessageBox* box) { clickButton(box, "閉じる"); });
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::hostKeyChanged)) << status().toStdString();
    ASSERT_TRUE(runUntil([this] { return questions == 1; }));
    EXPECT_TRUE(question.contains(QStringLiteral("ssh-keygen -R")));
    EXPECT_EQ(readFileBytes(knownHosts), other);
    EXPECT_EQ(sim.sshLoginAttempts(), 0);
    EXPECT_TRUE(noConnectionLeft());
}

TEST_F(SshFetch, AWrongPasswordIsALoginFailure)
{
    sim.options().password = "other";
    listen();
    makeForm();
    answerQuestion("登録して接続");
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::sshLoginFailed)) << status().toStdString();
    EXPECT_EQ(sim.sshLoginAttempts(), 1);
    EXPECT_TRUE(noConnectionLeft());
}

TEST_F(SshFetch, AConsoleThatHangsUpAtOnceIsTheServerHangingUp)
{
    sim.options().closeAfter = QStringLiteral("connect");
    listen();
    makeForm();
    answerQuestion("登録して接続");
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::sshHungUp)) << status().toStdString();
    EXPECT_TRUE(noConnectionLeft());
}

// The algorithms offered are the setting's: a plain list replaces OpenSSH's defaults.
TEST_F(SshFetch, SshAlgorithmsChoosesWhatIsOffered)
{
    listen();
    makeForm({}, "SshAlgorithms=KexAlgorithms=diffie-hellman-group14-sha256;MACs=+hmac-sha1\r\n");
    answerQuestion("登録して接続");
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::logWritten)) << status().toStdString();
    EXPECT_TRUE(traceText().contains(QStringLiteral("鍵交換: diffie-hellman-group14-sha256")))
        << traceText().toStdString();
    EXPECT_TRUE(noConnectionLeft());
}

// A value that cannot be used stops the fetch before it dials, the status and the trace saying
// what is wrong; hmac-md5, which libssh lacks, in its own words.
TEST_F(SshFetch, ABadSshAlgorithmsIsRefusedBeforeConnecting)
{
    listen();
    const QString invalid = text(Texts::sshAlgorithmsInvalid);
    const QString unsupported = text(Texts::sshAlgorithmUnsupported);
    const std::pair<QByteArray, QString> rows[] = {
        {"MACs=+hmac-md5", invalid.arg(unsupported.arg("MACs", "hmac-md5"))},
        {"Ciphers=+aes128-cbc;Cipher=aes256-ctr",
         invalid.arg(text(Texts::sshAlgorithmKindUnknown).arg("Cipher"))},
    };
    for (const auto& [setting, expected] : rows) {
        makeForm({}, "SshAlgorithms=" + setting + "\r\n");
        ui.Button1->click();
        ASSERT_TRUE(runUntil([&] { return ui.Button1->isEnabled(); }));
        EXPECT_EQ(status(), expected) << setting.constData();
        EXPECT_TRUE(traceText().contains(expected)) << traceText().toStdString();
        EXPECT_EQ(form->fetch().FetchState(), FetchStateValue::Idle);
    }
    EXPECT_EQ(sim.sessionsStarted(), 0);
    EXPECT_EQ(sim.sshLoginAttempts(), 0);
    EXPECT_EQ(questions, 0);
}

// The close writes SshAlgorithms back as it was, and never into a file that did not have it.
TEST_F(SshFetch, SshAlgorithmsIsWrittenBackOnlyWhereItWas)
{
    listen();
    const QByteArray without = "[Setup]\r\nIPAddress=" + address.toLatin1() +
                               "\r\nSavePassword=0\r\nPassword=\r\nTimeOut1=2000\r\n"
                               "TimeOut2=300\r\nDebug=0\r\n";
    for (const QByteArray& bytes :
         {without, without + "SshAlgorithms=HostKeyAlgorithms=+ssh-rsa;Ciphers=+aes128-cbc\r\n"}) {
        writeSettings(bytes);
        openForm();
        form->close();
        form.reset();
        EXPECT_EQ(readFileBytes(dir.path() + "/varnok.ini"), bytes);
    }
}

TEST_F(SshFetch, BadSshAddressesAreRefusedWithTheAddressText)
{
    for (const char* bad : {"ssh://127.0.0.1", "ssh://admin@localhost", "ssh://admin@1.2.3.4:0"}) {
        address = QString::fromLatin1(bad);
        makeForm();
        ui.Button1->click();
        ASSERT_TRUE(runUntil([&] { return ui.Button1->isEnabled(); }));
        EXPECT_EQ(status(), QStringLiteral("アドレスが正しくありません: ") + bad);
    }
}

// ---- Older algorithms, and SSH failures in their own words ----

// A router that allows only an old key exchange and an old cipher, both of which libssh has.
class SshOldRouter : public SshFetch {
protected:
    void SetUp() override
    {
        SshFetch::SetUp();
        sim.options().sshQuirks.kex = "diffie-hellman-group14-sha1";
        sim.options().sshQuirks.ciphers = "aes128-cbc";
    }
    void answerOffer(bool allow) { answerSshAlgorithmsOffer(form.get(), allow, offers, offer); }
    bool endedWith(const QString& expected)
    {
        return runUntil([&] {
            return status() == expected && ui.Button1->isEnabled() &&
                   form->fetch().FetchState() == FetchStateValue::Idle;
        });
    }

    // Both kinds at once, each with the names the router offers.
    const QString needed =
        QStringLiteral("KexAlgorithms=+diffie-hellman-group14-sha1;Ciphers=+aes128-cbc");
    int offers = 0;
    QString offer;
};

// Allowed in the window, the router is fetched at once, with exactly those algorithms added, and
// the close writes them to the settings file; a setting the file had keeps its parts first.
TEST_F(SshOldRouter, TheWindowOffersOnceToAllowWhatTheRouterNeedsAndThenFetches)
{
    listen();
    for (const QByteArray& before : {QByteArray(), QByteArray("MACs=+hmac-sha1")}) {
        SCOPED_TRACE(before.constData());
        offers = 0;
        QFile::remove(knownHosts);
        makeForm({}, before.isEmpty() ? QByteArray() : "SshAlgorithms=" + before + "\r\n");
        answerOffer(true);
        answerQuestion("登録して接続");
        ui.Button1->click();
        ASSERT_TRUE(endsWith(Texts::logWritten))
            << status().toStdString() << traceText().toStdString();
        EXPECT_EQ(offers, 1);
        const QString setting =
            before.isEmpty() ? needed : QString::fromLatin1(before) + ';' + needed;
        EXPECT_TRUE(offer.contains("SshAlgorithms=" + setting)) << offer.toStdString();
        EXPECT_TRUE(offer.contains(address)) << offer.toStdString();
        const QString trace = traceText();
        EXPECT_TRUE(trace.contains(text(Texts::sshAlgorithmsAllowed).arg(setting)))
            << trace.toStdString();
        EXPECT_TRUE(trace.contains("鍵交換: diffie-hellman-group14-sha1")) << trace.toStdString();
        EXPECT_TRUE(noConnectionLeft());
        form->close();
        EXPECT_TRUE(readFileBytes(settingsPath()).contains("SshAlgorithms=" + setting.toLatin1()))
            << readFileBytes(settingsPath()).constData();
        form.reset();
    }
}

// Declined, the status names the setting that would reach the router, and the offer is never made
// again in this window; nothing is written.
TEST_F(SshOldRouter, ADeclinedOfferIsNotMadeAgainAndTheStatusNamesTheSetting)
{
    listen();
    makeForm();
    answerOffer(false);
    const QString expected = text(Texts::sshAlgorithmsToSet).arg(needed);
    for (int press = 0; press < 2; ++press) {
        ui.Button1->click();
        ASSERT_TRUE(endedWith(expected)) << status().toStdString();
        EXPECT_TRUE(noConnectionLeft());
    }
    EXPECT_EQ(offers, 1);
    const QString trace = traceText();
    EXPECT_TRUE(trace.contains(
        text(Texts::sshServerOffer).arg(text(Texts::sshKindKex), "diffie-hellman-group14-sha1")))
        << trace.toStdString();
    EXPECT_TRUE(
        trace.contains(text(Texts::sshServerOffer).arg(text(Texts::sshKindCiphers), "aes128-cbc")));
    // libssh's own words stay in the trace, not "Socket error: Success".
    EXPECT_TRUE(trace.contains("kex error : no match for method")) << trace.toStdString();
    EXPECT_EQ(sim.sshLoginAttempts(), 0);
    form->close();
    EXPECT_FALSE(readFileBytes(settingsPath()).contains("SshAlgorithms"));
}

// Unattended, nobody is asked: the status (and so the outcome line and file) names the setting.
TEST_F(SshOldRouter, AnUnattendedRunAsksNothingAndNamesTheSetting)
{
    listen();
    makeForm({"/Auto"});
    const QString expected = text(Texts::sshAlgorithmsToSet).arg(needed);
    ASSERT_TRUE(endedWith(expected)) << status().toStdString();
    EXPECT_EQ(offers, 0);
    EXPECT_TRUE(form->isVisible());
    EXPECT_TRUE(noConnectionLeft());
    ASSERT_TRUE(runUntil([&] { return QFile::exists(dir.path() + "/varnok-run.txt"); }));
    EXPECT_TRUE(readFileBytes(dir.path() + "/varnok-run.txt")
                    .contains("SshAlgorithms=" + needed.toLatin1()));
}

// Each failure ends at once with the SSH text that says what happened and libssh's own words in
// the trace; the test's wait is well below the link's 60 s, which none of them may need.
TEST_F(SshFetch, AServerThatAsksTooMuchAtTheLoginIsRefusedAtOnceInLibsshsWords)
{
    struct Row {
        int prompts;
        qsizetype bytes;
        const char* status;
        const char* libssh;
    };
    const Row rows[] = {
        {1000, 0, Texts::sshFailed, "Too much prompts"},
        {0, 1 << 20, Texts::sshFailed, "Packet len too high"},
    };
    listen();
    storeKnownHosts(hostName + " " + publicKeyOf(hostKey) + "\n");
    for (const Row& r : rows) {
        SCOPED_TRACE(r.libssh);
        sim.options().sshQuirks.keyboardPrompts = r.prompts;
        sim.options().sshQuirks.promptBytes = r.bytes;
        makeForm();
        ui.Button1->click();
        ASSERT_TRUE(endsWith(r.status)) << status().toStdString() << traceText().toStdString();
        EXPECT_TRUE(traceText().contains(r.libssh)) << traceText().toStdString();
        EXPECT_TRUE(noConnectionLeft());
        form.reset();
    }
}

// A login that libssh ends itself is no wrong password: the connection failed.
// A server that never answers a request after the login: the SSH text and the request named.
TEST_F(SshFetch, AServerThatNeverAnswersARequestSaysWhichInSshWords)
{
    const std::pair<const char*, const char*> rows[] = {
        {"channel", Texts::TraceOnly::sshRequestChannel},
        {"pty", Texts::TraceOnly::sshRequestPty},
        {"shell", Texts::TraceOnly::sshRequestShell},
    };
    listen();
    storeKnownHosts(hostName + " " + publicKeyOf(hostKey) + "\n");
    for (const auto& [request, words] : rows) {
        SCOPED_TRACE(request);
        sim.options().sshQuirks.unanswered = QString::fromLatin1(request);
        makeForm();
        form->findChild<RouterLink*>("ClientSocket1")->ssh().setHandshakeTimeoutForTest(500);
        ui.Button1->click();
        ASSERT_TRUE(endsWith(Texts::sshNotAnswering)) << status().toStdString();
        EXPECT_TRUE(traceText().contains(
            text(Texts::TraceOnly::sshRequestUnanswered).arg(text(words)).arg(0.5)))
            << traceText().toStdString();
        EXPECT_TRUE(noConnectionLeft());
        form.reset();
    }
}

// The login passed and the shell opened: a console that never prompts is no failed login.
TEST_F(SshFetch, AShellThatStaysSilentIsNoFailedLogin)
{
    sim.options().silentAfter = QStringLiteral("connect");
    listen();
    storeKnownHosts(hostName + " " + publicKeyOf(hostKey) + "\n");
    makeForm();
    ui.Button1->click();
    ASSERT_TRUE(endsWith(Texts::sshNoPrompt)) << status().toStdString();
    EXPECT_TRUE(traceText().contains(text(Texts::sshNoPrompt)));
    EXPECT_TRUE(traceText().contains("認証方式: password"));
    EXPECT_FALSE(traceText().contains(text(Texts::loginFailed)));
    EXPECT_TRUE(noConnectionLeft());
}

} // namespace
