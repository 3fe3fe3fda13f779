// The real main window fetching over SSH from servers nobody here wrote, OpenSSH's sshd and
// dropbear, each with the test console as the forced command of a test user that exists only in
// this test's namespaces (tests/realservers/run-ssh), with throwaway host keys, on 127.0.0.1:2222.
#include "fetch/Fetch.h"
#include "fetch/StatusTexts.h"
#include "logfile/LogLines.h"
#include "platform/Cp932.h"
#include "shell/Unit1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>

#include "Form1Controls.h"
#include "ModalBox.h"
#include "TestSupport.h"

namespace {

constexpr quint16 port = 2222;

enum class Login { Password, KeyboardOnly };

struct ServerSetup {
    QString command; // the forced command
    Login login = Login::Password;
    QString sshdConfig; // more lines for sshd's configuration (dropbear has none)
};

struct Server {
    std::string name;
    bool keyboardInteractive; // offers keyboard-interactive at all
    void (*makeKey)(const QString& servers, const QString& key);
    QByteArray (*publicKey)(const QString& servers, const QString& key);
    void (*start)(QProcess& p, const QString& servers, const QString& dir, const ServerSetup& s);
};

QByteArray run(const QString& program, const QStringList& arguments, const QString& libs = {})
{
    QProcess p;
    if (!libs.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("LD_LIBRARY_PATH", libs);
        p.setProcessEnvironment(env);
    }
    p.start(program, arguments);
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

// "ssh-ed25519 AAAA..." from a public key line that may carry a comment.
QByteArray typeAndKey(const QByteArray& line)
{
    const QList<QByteArray> words = line.trimmed().split(' ');
    return words.size() < 2 ? QByteArray() : words[0] + ' ' + words[1];
}

QString libsOf(const QString& servers)
{
    return servers + "/usr/lib/x86_64-linux-gnu";
}

const Server servers[] = {
    {"OpenSshSshd", true,
     [](const QString&, const QString& key) {
         run("ssh-keygen", {"-q", "-t", "ed25519", "-N", "", "-f", key});
     },
     [](const QString&, const QString& key) { return typeAndKey(readFileBytes(key + ".pub")); },
     [](QProcess& p, const QString& s, const QString& dir, const ServerSetup& setup) {
         const bool keyboardOnly = setup.login == Login::KeyboardOnly;
         QFile cfg(dir + "/sshd_config");
         cfg.open(QIODevice::WriteOnly);
         cfg.write(QStringLiteral("Port %1\nListenAddress 127.0.0.1\nHostKey %2/key\n"
                                  "PidFile %2/sshd.pid\nUsePAM yes\nPubkeyAuthentication no\n"
                                  "PasswordAuthentication %3\nKbdInteractiveAuthentication yes\n"
                                  "%4PermitRootLogin no\nForceCommand %5\nLogLevel DEBUG1\n"
                                  "PrintMotd no\nPrintLastLog no\nUseDNS no\n%6")
                       .arg(port)
                       .arg(dir, keyboardOnly ? "no" : "yes",
                            keyboardOnly ? "AuthenticationMethods keyboard-interactive\n" : "",
                            setup.command, setup.sshdConfig)
                       .toUtf8());
         cfg.close();
         p.start(s + "/usr/sbin/sshd", {"-D", "-f", cfg.fileName(), "-E", dir + "/server.log"});
     }},
    {"Dropbear", false,
     [](const QString& s, const QString& key) {
         run(s + "/usr/bin/dropbearkey", {"-t", "ed25519", "-f", key}, libsOf(s));
     },
     [](const QString& s, const QString& key) {
         for (const QByteArray& line :
              run(s + "/usr/bin/dropbearkey", {"-y", "-f", key}, libsOf(s)).split('\n')) {
             if (line.startsWith("ssh-"))
                 return typeAndKey(line);
         }
         return QByteArray();
     },
     [](QProcess& p, const QString& s, const QString& dir, const ServerSetup& setup) {
         QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
         env.insert("LD_LIBRARY_PATH", libsOf(s));
         p.setProcessEnvironment(env);
         p.setStandardErrorFile(dir + "/server.log");
         p.start(s + "/usr/sbin/dropbear",
                 {"-F", "-E", "-w", "-j", "-k", "-p", QStringLiteral("127.0.0.1:%1").arg(port),
                  "-r", dir + "/key", "-c", setup.command});
     }},
};

void PrintTo(const Server& s, std::ostream* os)
{
    *os << s.name;
}

QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

class SshServer : public ::testing::TestWithParam<Server> {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        serversRoot = qEnvironmentVariable("VARNOK_SSH_SERVERS");
        user = qEnvironmentVariable("VARNOK_SSH_USER");
        userHome = qEnvironmentVariable("VARNOK_SSH_HOME");
        ASSERT_FALSE(serversRoot.isEmpty()) << "run through tests/realservers/run-ssh";
        useHomeFolder(dir.path());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        GetParam().makeKey(serversRoot, dir.path() + "/key");
        hostKey = GetParam().publicKey(serversRoot, dir.path() + "/key");
        ASSERT_TRUE(hostKey.startsWith("ssh-ed25519 ")) << hostKey.toStdString();
        console = userHome + "/console.sh";
    }
    void TearDown() override
    {
        form.reset();
        server.terminate();
        server.waitForFinished(5000);
        QDir::setCurrent(oldCwd);
    }

    // The forced command: the test console with this log, straight at its prompt; with onlcr its
    // terminal keeps mapping LF to CR LF.
    void setConsole(int lines, bool onlcr = false)
    {
        QFile f(console);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\nexec " + qgetenv("VARNOK_TEST_CONSOLE") + " --no-login 1 --lines " +
                QByteArray::number(lines) + " --keep-onlcr " + (onlcr ? "1" : "0") + "\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther |
                         QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup);
    }

    void startServer(ServerSetup setup = {})
    {
        if (setup.command.isEmpty())
            setup.command = console;
        // A test killed half way takes its server with it.
        server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        GetParam().start(server, serversRoot, dir.path(), setup);
        ASSERT_TRUE(server.waitForStarted(5000));
        ASSERT_TRUE(runEventsUntil(
            [] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port);
                return probe.waitForConnected(200);
            },
            10000))
            << serverLog().toStdString();
    }

    void storeKnownHosts(const QByteArray& key)
    {
        QFile f(dir.path() + "/known_hosts");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QStringLiteral("[127.0.0.1]:%1 ").arg(port).toLatin1() + key + '\n');
    }

    void makeForm(const QStringList& parameters = {}, const QByteArray& password = "secret",
                  const QByteArray& more = {})
    {
        QFile ini(dir.path() + "/varnok.ini");
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write("[Setup]\r\nIPAddress=ssh://" + user.toLatin1() + "@127.0.0.1:" +
                  QByteArray::number(port) + "\r\nSavePassword=1\r\nPassword=" + password +
                  "\r\nTimeOut1=3000\r\nTimeOut2=500\r\n" + more);
        ini.close();
        form = std::make_unique<TForm1>(parameters, ini.fileName());
        ui = Form1Controls(*form);
        // Never the default address: every connection of this test stays on loopback.
        ASSERT_TRUE(ui.Edit1->text().startsWith("ssh://")) << ui.Edit1->text().toStdString();
        form->show();
    }

    // One fetch from the window, to the status it ends with.
    QString fetch()
    {
        ui.Button1->click();
        runEventsUntil(
            [this] {
                return ui.Button1->isEnabled() &&
                       form->fetch().FetchState() == FetchStateValue::Idle;
            },
            60000);
        return ui.Edit2->text();
    }

    void answerOffer(bool allow) { answerSshAlgorithmsOffer(form.get(), allow, offers, offer); }

    QByteArray serverLog() const { return readFileBytes(dir.path() + "/server.log"); }
    QString traceText() const { return Cp932::toUnicode(form->trace().text()); }
    qsizetype fileLines() const { return splitLogLines(readFileBytes("Kelmora.txt")).size(); }

    // The server's own log shows the key exchange and no authentication request at all.
    void expectNoLoginTried()
    {
        // sshd waits for its log until the client has gone.
        runEventsUntil(
            [this] {
                return serverLog().contains("Exit before auth") ||
                       serverLog().contains("[preauth]");
            },
            5000);
        const QByteArray log = serverLog();
        if (GetParam().name == "OpenSshSshd") {
            EXPECT_TRUE(log.contains("kex: algorithm: curve25519-sha256")) << log.toStdString();
            EXPECT_TRUE(log.contains("kex: host key algorithm: ssh-ed25519"));
            EXPECT_FALSE(log.contains("userauth-request")) << log.toStdString();
            EXPECT_FALSE(log.contains("Accepted") || log.contains("Failed"));
        } else {
            EXPECT_TRUE(log.contains("Exit before auth")) << log.toStdString();
            EXPECT_FALSE(log.contains("assword") || log.contains("auth succeeded"))
                << log.toStdString();
        }
    }

    QTemporaryDir dir;
    QString oldCwd;
    QString serversRoot;
    QString user;
    QString userHome;
    QString console;
    QByteArray hostKey;
    QProcess server;
    std::unique_ptr<TForm1> form;
    Form1Controls ui;
    int offers = 0;
    QString offer;
};

TEST_P(SshServer, AFirstFetchAndAGrowingSecondOne)
{
    setConsole(50);
    startServer();
    storeKnownHosts(hostKey);
    makeForm({});
    EXPECT_EQ(fetch(), text(Texts::logWritten)) << traceText().toStdString();
    EXPECT_EQ(form->log().linesAdded(), 53); // a blank line first, the prompt line last
    setConsole(55);
    EXPECT_EQ(fetch(), text(Texts::logWritten));
    EXPECT_EQ(form->log().linesAdded(), 5);
    EXPECT_EQ(fileLines(), 58);
    const QString trace = traceText();
    EXPECT_TRUE(trace.contains("ホスト鍵: 256 SHA256:")) << trace.toStdString();
    EXPECT_TRUE(trace.contains("認証方式: password"));
    EXPECT_FALSE(trace.contains("secret"));
}

// The console's CR LF leaves its terminal as CR CR LF: still one line end each, the file as from
// a console on a raw terminal.
TEST_P(SshServer, AConsoleOnATerminalThatKeepsOnlcrGivesTheSameFile)
{
    setConsole(50);
    startServer();
    storeKnownHosts(hostKey);
    makeForm({});
    ASSERT_EQ(fetch(), text(Texts::logWritten)) << traceText().toStdString();
    const QByteArray raw = readFileBytes("Kelmora.txt");
    ASSERT_TRUE(QFile::remove("Kelmora.txt"));
    setConsole(50, true);
    makeForm({});
    ASSERT_EQ(fetch(), text(Texts::logWritten)) << traceText().toStdString();
    EXPECT_EQ(form->log().linesAdded(), 53);
    EXPECT_EQ(readFileBytes("Kelmora.txt"), raw);
}

// An sshd that allows only one old algorithm of a kind: out of reach with the defaults (OpenSSH's
// client refuses the same), the window's offer naming exactly that algorithm and the status, once
// declined, the setting; fetched exactly once SshAlgorithms adds it. hmac-sha1 is among the
// defaults, as in OpenSSH's client. ssh-rsa is a host key of its own, RSA with SHA-1 signatures.
TEST_P(SshServer, AnOldAlgorithmIsReachedOnlyWithSshAlgorithms)
{
    if (GetParam().name != "OpenSshSshd")
        GTEST_SKIP() << "only sshd is told which algorithms to allow";
    struct Row {
        const char* sshd;
        const char* setting; // empty: the defaults reach it
        const char* logged;  // what sshd's log says was agreed
    };
    const Row rows[] = {
        {"KexAlgorithms diffie-hellman-group14-sha1", "KexAlgorithms=+diffie-hellman-group14-sha1",
         "kex: algorithm: diffie-hellman-group14-sha1"},
        {"KexAlgorithms diffie-hellman-group-exchange-sha1",
         "KexAlgorithms=+diffie-hellman-group-exchange-sha1",
         "kex: algorithm: diffie-hellman-group-exchange-sha1"},
        {"KexAlgorithms diffie-hellman-group1-sha1", "KexAlgorithms=+diffie-hellman-group1-sha1",
         "kex: algorithm: diffie-hellman-group1-sha1"},
        {"Ciphers aes128-cbc", "Ciphers=+aes128-cbc", "cipher: aes128-cbc MAC"},
        {"Ciphers 3des-cbc", "Ciphers=+3des-cbc", "cipher: 3des-cbc MAC"},
        {"Ciphers aes256-cbc", "Ciphers=+aes256-cbc", "cipher: aes256-cbc MAC"},
        {"HostKey RSA\nHostKeyAlgorithms ssh-rsa", "HostKeyAlgorithms=+ssh-rsa",
         "kex: host key algorithm: ssh-rsa"},
        {"Ciphers aes128-ctr\nMACs hmac-sha1", "", "MAC: hmac-sha1 compression"},
    };
    setConsole(50);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.sshd);
        QString config = QString::fromLatin1(r.sshd);
        QByteArray key = hostKey;
        if (config.startsWith("HostKey RSA")) {
            // Its own RSA host key, the only one it offers; known_hosts holds that one.
            run("ssh-keygen",
                {"-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", dir.path() + "/rsa"});
            key = typeAndKey(readFileBytes(dir.path() + "/rsa.pub"));
            config.replace("HostKey RSA", "HostKey " + dir.path() + "/rsa");
        }
        startServer({QString(), Login::Password, config + '\n'});
        storeKnownHosts(key);
        QFile::remove("Kelmora.txt");
        if (*r.setting) {
            makeForm({});
            answerOffer(false);
            EXPECT_EQ(fetch(), text(Texts::sshAlgorithmsToSet).arg(r.setting))
                << traceText().toStdString();
            EXPECT_EQ(offers, 1);
            EXPECT_TRUE(offer.contains(QStringLiteral("SshAlgorithms=") + r.setting))
                << offer.toStdString();
            EXPECT_FALSE(QFile::exists("Kelmora.txt"));
            // The trace names what is missing, the setting that allows it and libssh's words.
            EXPECT_TRUE(traceText().contains(QStringLiteral("(SshAlgorithms=") + r.setting))
                << traceText().toStdString();
            EXPECT_TRUE(traceText().contains("kex error : no match for method"))
                << traceText().toStdString();
            offers = 0;
        }
        makeForm({}, "secret", QByteArray("SshAlgorithms=") + r.setting + "\r\n");
        EXPECT_EQ(fetch(), text(Texts::logWritten)) << traceText().toStdString();
        EXPECT_EQ(form->log().linesAdded(), 53);
        EXPECT_TRUE(serverLog().contains(r.logged)) << serverLog().toStdString();
        form.reset();
        server.terminate();
        server.waitForFinished(5000);
    }
}

// hmac-md5 cannot be allowed at all: libssh lacks it, and the status and the trace say so; nobody
// is asked to allow it.
TEST_P(SshServer, AServerWithOnlyHmacMd5IsOutOfReachAndTheTraceSaysWhy)
{
    if (GetParam().name != "OpenSshSshd")
        GTEST_SKIP() << "only sshd is told which algorithms to allow";
    setConsole(50);
    startServer(
        {QString(), Login::Password, QStringLiteral("Ciphers aes128-ctr\nMACs hmac-md5\n")});
    storeKnownHosts(hostKey);
    makeForm({});
    answerOffer(true);
    EXPECT_EQ(fetch(), text(Texts::sshAlgorithmsNotSupported).arg("hmac-md5"))
        << traceText().toStdString();
    EXPECT_EQ(offers, 0);
    EXPECT_TRUE(traceText().contains(QStringLiteral("サーバーのMAC方式: hmac-md5")));
    EXPECT_TRUE(
        traceText().contains(QString::fromUtf8(Texts::sshAlgorithmNotInLibssh).arg("hmac-md5")))
        << traceText().toStdString();
    EXPECT_FALSE(QFile::exists("Kelmora.txt"));
}

// Dropbear's algorithms are fixed when it is built; its host key is not: with only an RSA key it
// is reached with the defaults, by rsa-sha2-256 rather than SHA-1's ssh-rsa.
TEST_P(SshServer, ADropbearWithOnlyAnRsaHostKeyIsReachedWithTheDefaults)
{
    if (GetParam().name != "Dropbear")
        GTEST_SKIP() << "sshd's host key rows are above";
    setConsole(50);
    QFile::remove(dir.path() + "/key");
    run(serversRoot + "/usr/bin/dropbearkey",
        {"-t", "rsa", "-s", "2048", "-f", dir.path() + "/key"}, libsOf(serversRoot));
    const QByteArray key = GetParam().publicKey(serversRoot, dir.path() + "/key");
    ASSERT_TRUE(key.startsWith("ssh-rsa ")) << key.toStdString();
    startServer();
    storeKnownHosts(key);
    makeForm({});
    EXPECT_EQ(fetch(), text(Texts::logWritten)) << traceText().toStdString();
    EXPECT_TRUE(traceText().contains("(RSA)")) << traceText().toStdString();
    EXPECT_EQ(form->log().linesAdded(), 53);
}

TEST_P(SshServer, ALogOfTwentyThousandLinesComesWhole)
{
    setConsole(20000);
    startServer();
    storeKnownHosts(hostKey);
    makeForm({});
    EXPECT_EQ(fetch(), text(Texts::logWritten));
    EXPECT_EQ(form->log().linesAdded(), 20003);
}

TEST_P(SshServer, AnUnknownKeyInAnUnattendedRunIsRefusedBeforeAnyLogin)
{
    setConsole(50);
    startServer();
    makeForm({"/Auto"});
    runEventsUntil([this] { return ui.Edit2->text() == text(Texts::hostKeyUnknown); }, 30000);
    EXPECT_EQ(ui.Edit2->text(), text(Texts::hostKeyUnknown));
    EXPECT_TRUE(form->isVisible());
    EXPECT_FALSE(QFile::exists(dir.path() + "/known_hosts"));
    expectNoLoginTried();
}

TEST_P(SshServer, AChangedKeyIsRefusedBeforeAnyLoginAndTheStoredOneStays)
{
    setConsole(50);
    startServer();
    const QByteArray other =
        "ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIBOszoMClpJxEaHQgrd5EAY5sgJNpCF3A7LbvNDg88+w";
    storeKnownHosts(other);
    const QByteArray stored = readFileBytes(dir.path() + "/known_hosts");
    makeForm({});
    // The warning, once the connection is closed: the command that removes the stored key.
    QString warning;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box->objectName() != "HostKeyChanged")
            return;
        warning = box->informativeText();
        box->close();
    });
    poll.start(20);
    EXPECT_EQ(fetch(), text(Texts::hostKeyChanged));
    ASSERT_TRUE(runEventsUntil([&] { return !warning.isEmpty(); }, 10000));
    EXPECT_TRUE(warning.contains(QStringLiteral("ssh-keygen -R '[127.0.0.1]:%1' -f %2/known_hosts")
                                     .arg(port)
                                     .arg(dir.path())))
        << warning.toStdString();
    EXPECT_EQ(readFileBytes(dir.path() + "/known_hosts"), stored);
    expectNoLoginTried();
}

// A server with two host keys shows the one that is stored: the stored types come first among
// the host key algorithms offered, so an RSA key stored before is no changed key.
TEST_P(SshServer, TheStoredKeysTypeIsTheOneTheServerShows)
{
    if (GetParam().name != "OpenSshSshd")
        GTEST_SKIP() << "only sshd is given a second host key here";
    setConsole(50);
    const QString rsaKey = dir.path() + "/key_rsa";
    run("ssh-keygen", {"-q", "-t", "rsa", "-b", "2048", "-N", "", "-f", rsaKey});
    ServerSetup setup;
    setup.sshdConfig = QStringLiteral("HostKey %1\n").arg(rsaKey);
    startServer(setup);
    storeKnownHosts(typeAndKey(readFileBytes(rsaKey + ".pub")));
    makeForm({});
    // Were the other key shown, its warning must not hold the test up.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()))
            box->close();
    });
    poll.start(50);
    EXPECT_EQ(fetch(), text(Texts::logWritten)) << traceText().toStdString();
    EXPECT_TRUE(traceText().contains("(RSA)")) << traceText().toStdString();
}

// A key the file revokes is refused, however else the file holds it, before any login.
TEST_P(SshServer, ARevokedKeyIsRefusedBeforeAnyLogin)
{
    setConsole(50);
    startServer();
    const QByteArray line = QStringLiteral("[127.0.0.1]:%1 ").arg(port).toLatin1() + hostKey;
    QFile f(dir.path() + "/known_hosts");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(line + "\n@revoked " + line + "\n");
    f.close();
    makeForm({});
    EXPECT_EQ(fetch(), text(Texts::hostKeyRevoked)) << traceText().toStdString();
    expectNoLoginTried();
}

TEST_P(SshServer, AWrongPasswordIsRefused)
{
    setConsole(50);
    startServer();
    storeKnownHosts(hostKey);
    makeForm({}, "wrong");
    EXPECT_EQ(fetch(), text(Texts::sshLoginFailed));
    EXPECT_FALSE(QFile::exists("Kelmora.txt"));
}

TEST_P(SshServer, KeyboardInteractiveOnlyAnswersItsOnePrompt)
{
    if (!GetParam().keyboardInteractive)
        GTEST_SKIP() << GetParam().name << " offers no keyboard-interactive login";
    setConsole(50);
    startServer({QString(), Login::KeyboardOnly, QString()});
    storeKnownHosts(hostKey);
    makeForm({});
    EXPECT_EQ(fetch(), text(Texts::logWritten)) << traceText().toStdString();
    EXPECT_TRUE(traceText().contains("サーバーの認証方式: keyboard-interactive"));
    EXPECT_TRUE(traceText().contains("認証方式: keyboard-interactive"));
}

TEST_P(SshServer, AServerThatClosesRightAfterTheLoginHungUp)
{
    startServer({QStringLiteral("/bin/true"), Login::Password, QString()});
    storeKnownHosts(hostKey);
    makeForm({});
    EXPECT_EQ(fetch(), text(Texts::sshHungUp));
}

INSTANTIATE_TEST_SUITE_P(Servers, SshServer, ::testing::ValuesIn(servers),
                         [](const auto& info) { return info.param.name; });

} // namespace
