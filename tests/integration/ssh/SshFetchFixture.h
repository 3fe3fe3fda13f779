// What the SSH fetch tests share: the real main window against the simulator's SSH side on
// loopback, its host key made for the test, in a temporary home and current directory; the
// connections this process holds to it, and the message boxes the window shows.
#pragma once

#include "fetch/Fetch.h"
#include "fetch/StatusTexts.h"
#include "link/RouterLink.h"
#include "logfile/LogLines.h"
#include "platform/Cp932.h"
#include "shell/Unit1.h"
#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSim.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <QHash>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Form1Controls.h"
#include "ModalBox.h"
#include "TestSupport.h"

// This process's open sockets: each one's inode, as /proc/net/tcp names it, with its descriptor.
inline QHash<QByteArray, int> ownSockets()
{
    QHash<QByteArray, int> sockets;
    const QString fds = QStringLiteral("/proc/self/fd/");
    for (const QString& fd : QDir(fds).entryList(QDir::AllEntries | QDir::System)) {
        char link[64] = {};
        const ssize_t n = ::readlink(qPrintable(fds + fd), link, sizeof link - 1);
        if (n > 9 && QByteArray(link, n).startsWith("socket:["))
            sockets.insert(QByteArray(link + 8, n - 9), fd.toInt());
    }
    return sockets;
}

// The TCP connections of this network namespace that are not listening: the local and the
// remote port and the socket's inode of each.
struct TcpConnection {
    quint16 local = 0;
    quint16 remote = 0;
    QByteArray inode;
};
inline QList<TcpConnection> tcpConnections()
{
    auto portOf = [](const QByteArray& address) {
        return quint16(address.mid(address.indexOf(':') + 1).toUInt(nullptr, 16));
    };
    QList<TcpConnection> connections;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : f.readAll().split('\n').mid(1)) {
            const QList<QByteArray> cols = line.simplified().split(' ');
            if (cols.size() < 10 || cols[3] == "0A") // listening
                continue;
            connections.append({portOf(cols[1]), portOf(cols[2]), cols[9]});
        }
    }
    return connections;
}

// The connections this process holds to port as a client (the simulator's own ends, which run in
// this process too, have it as their local port): every end of a fetch must leave none, since a
// router takes only a few sessions at once.
inline int clientSocketsTo(quint16 port)
{
    const QHash<QByteArray, int> mine = ownSockets();
    int count = 0;
    for (const TcpConnection& c : tcpConnections())
        count += c.remote == port && mine.contains(c.inode);
    return count;
}

// Shuts the simulator's own ends of its connections on port (it runs in this process): the
// router hanging up on every client at once.
inline int hangUpServerSide(quint16 port)
{
    const QHash<QByteArray, int> mine = ownSockets();
    int shut = 0;
    for (const TcpConnection& c : tcpConnections())
        if (c.local == port && mine.contains(c.inode) && ::shutdown(mine[c.inode], SHUT_RDWR) == 0)
            ++shut;
    return shut;
}

inline QString text(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// "ssh-ed25519 AAAA..." of the private key at path, as known_hosts holds it.
inline QByteArray publicKeyOf(const QString& path)
{
    QProcess p;
    p.start("ssh-keygen", {"-y", "-f", path});
    p.waitForFinished(10000);
    const QList<QByteArray> words = p.readAllStandardOutput().trimmed().split(' ');
    return words.size() < 2 ? QByteArray() : words[0] + ' ' + words[1];
}

// What ssh-keygen -l prints for the key at path, without its comment: "256 SHA256:... (ED25519)".
inline QString keygenLine(const QString& path)
{
    QProcess p;
    p.start("ssh-keygen", {"-l", "-f", path});
    if (!p.waitForFinished(10000))
        return {};
    const QStringList words = QString::fromLatin1(p.readAllStandardOutput()).split(' ');
    return words.size() < 3 ? QString()
                            : words.first() + ' ' + words[1] + ' ' + words.last().trimmed();
}

class SshFetch : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        useHomeFolder(dir.path());
        oldCwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        hostKey = dir.path() + "/sim_host_key";
        knownHosts = dir.path() + "/known_hosts";
        sim.options().password = "pw";
        sim.options().logLines = generateLogLines(30);
    }
    void TearDown() override
    {
        form.reset();
        QDir::setCurrent(oldCwd);
    }

    void listen()
    {
        ASSERT_TRUE(sim.listenSsh(hostKey)) << sim.errorString().toStdString();
        address = QStringLiteral("ssh://admin@127.0.0.1:%1").arg(sim.port());
        hostName = QStringLiteral("[127.0.0.1]:%1").arg(sim.port()).toLatin1();
    }

    void makeForm(const QStringList& parameters = {}, const QByteArray& more = {})
    {
        writeSettings("[Setup]\r\nIPAddress=" + address.toLatin1() +
                      "\r\nSavePassword=1\r\nPassword=pw\r\nTimeOut1=2000\r\nTimeOut2=300\r\n" +
                      more);
        openForm(parameters);
    }
    QString settingsPath() const
    {
        return (settingsFolder.isEmpty() ? dir.path() : settingsFolder) + "/varnok.ini";
    }
    void writeSettings(const QByteArray& bytes)
    {
        QFile ini(settingsPath());
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        ini.write(bytes);
    }
    void openForm(const QStringList& parameters = {})
    {
        form = std::make_unique<TForm1>(parameters, settingsPath());
        ui = Form1Controls(*form);
        // Nothing is ever dialled but the simulator on loopback: a settings file that did not
        // load would leave the default address in the field, which an empty one replaces (it is
        // refused before any connection).
        if (ui.Edit1->text() != address) {
            ADD_FAILURE() << "the settings file was not read: " << ui.Edit1->text().toStdString();
            ui.Edit1->setText(QString());
        }
        form->show();
    }

    // Once a message box of that name shows, hands it to act (once); keeps what it said.
    void whenBox(const char* name, std::function<void(QMessageBox*)> act)
    {
        whenMessageBox(
            form.get(), name,
            [this, act](QMessageBox* box) {
                ++questions;
                question = box->text() + '\n' + box->informativeText();
                act(box);
            },
            true);
    }
    // Answers the host key question, once it shows, with the button of that text.
    void answerQuestion(const char* button)
    {
        whenBox("HostKeyQuestion", [button](QMessageBox* box) { clickButton(box, button); });
    }
    static void clickButton(QMessageBox* box, const char* button)
    {
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == text(button))
                b->click();
        }
    }

    bool runUntil(const std::function<bool()>& done) { return runEventsUntil(done, 20000); }
    // Every end closes the connection: none is left to the simulator's port.
    bool noConnectionLeft()
    {
        return runUntil([this] { return clientSocketsTo(quint16(sim.port())) == 0; });
    }
    QString status() const { return ui.Edit2->text(); }
    bool endsWith(const char* utf8)
    {
        return runUntil([&] { return status() == text(utf8) && ui.Button1->isEnabled(); });
    }
    QString traceText() const { return Cp932::toUnicode(form->trace().text()); }
    void storeKnownHosts(const QByteArray& bytes)
    {
        QFile f(knownHosts);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    QTemporaryDir dir;
    QString settingsFolder; // where varnok.ini goes; the temporary folder itself when empty
    QString oldCwd;
    QString hostKey;
    QString knownHosts;
    QString address;
    QByteArray hostName;
    RouterSim sim;
    std::unique_ptr<TForm1> form;
    Form1Controls ui;
    int questions = 0;
    QString question;
};
