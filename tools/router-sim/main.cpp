// varnok-router-sim: the simulated router console as a command, for the demo and by hand.
#include "tools/router-sim/ListenAddress.h"
#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QStandardPaths>

#include <cstdio>
#include <optional>

namespace {

struct Cli {
    ListenAddress listen;
    RouterSimOptions options;
    QString logFile;
    QString recordFile;
    bool persist = false;
    bool quiet = false;
    bool ssh = false;
    QString hostKey;
    int sessions = 0;
};

void fail(const QString& message)
{
    std::fprintf(stderr, "varnok-router-sim: %s\n", qPrintable(message));
    std::exit(2);
}

void addOptions(QCommandLineParser& p)
{
    p.setApplicationDescription(
        "Simulated RTA50i console on loopback, over telnet or SSH. Steps for --silent-after: " +
        silentSteps().join(", ") + ".");
    p.addHelpOption();
    p.addOptions({
        {"listen", "Loopback address to listen on (port 0: any free one).", "ADDR:PORT",
         "127.0.0.1:2323"},
        {"password", "The login password.", "P", "secret"},
        {"ssh", "Serve the console over SSH (default listen 127.0.0.1:2222) instead of telnet."},
        {"host-key",
         "The SSH host key, made there on first use (default "
         "~/.config/varnok-router-sim/ssh_host_ed25519_key).",
         "FILE"},
        {"log", "Log lines from FILE (CR LF or LF).", "FILE"},
        {"generate", "N generated lines when --log gives none (missing or empty file).", "N"},
        {"add-per-session", "Append K new dated lines after each session.", "K"},
        {"persist", "Write the log back to --log FILE after each session."},
        {"split", "Send every reply in pieces of N bytes.", "N"},
        {"cr-nul", "Follow every CR sent with a NUL."},
        {"password-no-blank", "Prompt \"Password:\" without the blank."},
        {"no-prompt", "End the log without the prompt, then stay silent."},
        {"close-after-lines", "Hang up after N log lines.", "N"},
        {"silent-after", "Fall silent once STEP is reached.", "STEP"},
        {"huge-log", "Stream at least BYTES of generated log lines for show log.", "BYTES"},
        {"pause", "Pause between negotiation pieces and before the prompt (default 50).", "MS"},
        {"prompt-with-options", "Send \"Password: \" together with the option requests."},
        {"later-rounds",
         "N (1 to 3) more rounds of option requests, each once the one before "
         "is answered.",
         "N"},
        {"log-pause", "Fall silent MS in the middle of log lines.", "MS"},
        {"log-pause-every", "Where --log-pause falls: every N lines (default 10).", "N", "10"},
        {"echo", "Echo command lines."},
        {"ssh-onlcr", "Over SSH, map every LF of the console to CR LF, as a terminal that keeps "
                      "ONLCR does (the console's CR LF arrives as CR CR LF)."},
        {"close-after", "Hang up once STEP (a hostile step) is reached.", "STEP"},
        {"random-at", "Send --random-bytes seeded random bytes at STEP (a hostile step).", "STEP"},
        {"random-bytes", "How many random bytes --random-at sends (default 4096).", "N", "4096"},
        {"random-seed", "Seed of the random bytes (default 1).", "S", "1"},
        {"random-only", "Say nothing more after the random bytes."},
        {"iac-storm", "Follow the option requests with BYTES of telnet commands.", "BYTES"},
        {"iac-storm-later", "Send the storm again before every later reply."},
        {"long-line", "End the log with a line of BYTES and no line end.", "BYTES"},
        {"split-at",
         "Send every reply in two writes, split after N bytes (N<0: before the "
         "last -N).",
         "N"},
        {"record", "Append every line the client sends to FILE, raw.", "FILE"},
        {"sessions", "Exit after N sessions (0: run for ever).", "N", "0"},
        {"quiet", "Print nothing but the listening line and errors."},
        {"write-generated", "Write N generated lines to FILE and exit (seeds a --log file).", "N"},
    });
    p.addPositionalArgument("FILE", "The file for --write-generated.", "[FILE]");
}

qint64 number(const QCommandLineParser& p, const QString& name, qint64 min)
{
    bool ok = false;
    const qint64 value = p.value(name).toLongLong(&ok);
    if (!ok || value < min)
        fail(QStringLiteral("--%1 needs a number of at least %2").arg(name).arg(min));
    return value;
}

QList<QByteArray> readLog(const QString& path, bool mayBeMissing)
{
    QFile file(path);
    if (!file.exists() && mayBeMissing)
        return {};
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    QList<QByteArray> lines = file.readAll().split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (QByteArray& line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
    }
    return lines;
}

bool writeLog(const QString& path, const QList<QByteArray>& lines)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        for (const QByteArray& line : lines)
            file.write(line + "\r\n");
        if (file.commit())
            return true;
    }
    std::fprintf(stderr, "varnok-router-sim: cannot write %s: %s\n", qPrintable(path),
                 qPrintable(file.errorString()));
    return false;
}

void readLogOptions(const QCommandLineParser& p, Cli& cli)
{
    cli.logFile = p.value("log");
    cli.persist = p.isSet("persist");
    if (cli.persist && cli.logFile.isEmpty())
        fail("--persist needs --log FILE");
    if (!cli.logFile.isEmpty())
        cli.options.logLines = readLog(cli.logFile, cli.persist);
    if (p.isSet("generate") && cli.options.logLines.isEmpty())
        cli.options.logLines = generateLogLines(int(number(p, "generate", 0)));
    if (p.isSet("add-per-session"))
        cli.options.addLinesPerSession = int(number(p, "add-per-session", 0));
}

void readQuirks(const QCommandLineParser& p, RouterSimOptions& o)
{
    if (p.isSet("split"))
        o.splitReplies = int(number(p, "split", 1));
    o.crNul = p.isSet("cr-nul");
    o.passwordWithoutBlank = p.isSet("password-no-blank");
    o.noPromptAfterLog = p.isSet("no-prompt");
    if (p.isSet("close-after-lines"))
        o.closeAfterLogLines = int(number(p, "close-after-lines", 0));
    if (p.isSet("silent-after")) {
        o.silentAfter = p.value("silent-after");
        if (!silentSteps().contains(o.silentAfter))
            fail("--silent-after takes one of " + silentSteps().join(", "));
    }
    if (p.isSet("huge-log"))
        o.hugeLogBytes = number(p, "huge-log", 1);
    if (p.isSet("pause"))
        o.pauseMs = int(number(p, "pause", 0));
    o.echo = p.isSet("echo");
    o.sshOnlcr = p.isSet("ssh-onlcr");
    o.promptWithNegotiation = p.isSet("prompt-with-options");
    if (p.isSet("later-rounds")) {
        // DO NAWS and WILL STATUS, then DO LINEMODE, then WILL COM-PORT.
        const QList<QByteArray> rounds = {QByteArray::fromHex("fffd1ffffb05"),
                                          QByteArray::fromHex("fffd21"),
                                          QByteArray::fromHex("fffb2c")};
        o.laterNegotiation = rounds.mid(0, int(qMin<qint64>(3, number(p, "later-rounds", 1))));
    }
    if (p.isSet("log-pause")) {
        o.logPauseMs = int(number(p, "log-pause", 1));
        o.logPauseEvery = int(number(p, "log-pause-every", 1));
    }
}

QString hostileStep(const QCommandLineParser& p, const QString& name)
{
    const QString step = p.value(name);
    if (!hostileSteps().contains(step))
        fail("--" + name + " takes one of " + hostileSteps().join(", "));
    return step;
}

void readHostile(const QCommandLineParser& p, RouterSimOptions& o)
{
    if (p.isSet("close-after"))
        o.closeAfter = hostileStep(p, "close-after");
    if (p.isSet("random-at")) {
        o.randomAt = hostileStep(p, "random-at");
        o.randomCount = qsizetype(number(p, "random-bytes", 1));
        o.randomSeed = quint32(number(p, "random-seed", 0));
        o.randomOnly = p.isSet("random-only");
    }
    if (p.isSet("iac-storm"))
        o.iacStormBytes = qsizetype(number(p, "iac-storm", 1));
    o.iacStormLater = p.isSet("iac-storm-later");
    if (p.isSet("long-line"))
        o.longLineBytes = number(p, "long-line", 1);
    if (p.isSet("split-at")) {
        o.splitReplyAt = int(number(p, "split-at", -1024 * 1024));
        if (o.splitReplyAt == 0)
            fail("--split-at needs a number other than 0");
    }
}

Cli parse(const QCoreApplication& app)
{
    QCommandLineParser p;
    addOptions(p);
    p.process(app);
    if (p.isSet("write-generated")) {
        if (p.positionalArguments().size() != 1)
            fail("--write-generated N needs one FILE");
        const int count = int(number(p, "write-generated", 0));
        std::exit(writeLog(p.positionalArguments().first(), generateLogLines(count)) ? 0 : 1);
    }
    if (!p.positionalArguments().isEmpty())
        fail("unexpected argument " + p.positionalArguments().first());
    Cli cli;
    cli.ssh = p.isSet("ssh");
    cli.listen = parseListenAddress(cli.ssh && !p.isSet("listen") ? QStringLiteral("127.0.0.1:2222")
                                                                  : p.value("listen"));
    cli.hostKey = p.value("host-key");
    if (cli.ssh && cli.hostKey.isEmpty()) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
        QDir().mkpath(folder);
        cli.hostKey = folder + "/ssh_host_ed25519_key";
    }
    if (!cli.listen.error.isEmpty())
        fail(cli.listen.error);
    cli.options.password = p.value("password").toLocal8Bit();
    readLogOptions(p, cli);
    readQuirks(p, cli.options);
    readHostile(p, cli.options);
    cli.recordFile = p.value("record");
    cli.sessions = int(number(p, "sessions", 0));
    cli.quiet = p.isSet("quiet");
    return cli;
}

void record(const QString& path, const QByteArray& line)
{
    QFile file(path);
    if (file.open(QIODevice::Append))
        file.write(line + '\n');
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    app.setApplicationName("varnok-router-sim");
    const Cli cli = parse(app);

    RouterSim sim;
    sim.options() = cli.options;
    const bool listening = cli.ssh ? sim.listenSsh(cli.hostKey, cli.listen.address, cli.listen.port)
                                   : sim.listen(cli.listen.address, cli.listen.port);
    if (!listening) {
        std::fprintf(stderr, "varnok-router-sim: %s\n", qPrintable(sim.errorString()));
        return 1;
    }
    if (!cli.recordFile.isEmpty()) {
        if (!cli.quiet)
            std::fprintf(stderr, "note: %s gets the client's lines raw, the password included\n",
                         qPrintable(cli.recordFile));
        QObject::connect(&sim, &RouterSim::lineReceived,
                         [&cli](const QByteArray& line) { record(cli.recordFile, line); });
    }
    QObject::connect(&sim, &RouterSim::sessionEnded, [&] {
        if (cli.persist)
            writeLog(cli.logFile, sim.options().logLines);
        if (!cli.quiet)
            std::fprintf(stderr, "session %d ended: %lld lines from the client, %lld bytes sent\n",
                         sim.sessions(), qint64(sim.receivedLines().size()), sim.sentTotal());
        if (cli.sessions > 0 && sim.sessions() >= cli.sessions)
            app.quit();
    });
    std::printf("listening on %s\n", qPrintable(listenText(cli.listen.address, sim.port())));
    std::fflush(stdout);
    return app.exec();
}
