// What the simulated router console says and which of a real router's quirks it shows.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include "tools/router-sim/SshQuirks.h"

struct RouterSimOptions {
    QByteArray password = "secret";
    QByteArray banner = "\r\nRTA50i Rev.4.00.46 (Sim)\r\n  Copyright (c) 1994-2026 Varnok Sim\r\n";
    // The "show log" output, oldest line first, without line ends.
    QList<QByteArray> logLines;
    // The router's opening option requests: DO TERMINAL-TYPE, DO TERMINAL-SPEED, DO X-DISPLAY,
    // DO NEW-ENVIRON, WILL ECHO, WILL SUPPRESS-GO-AHEAD.
    QByteArray negotiation = QByteArray::fromHex("fffd18fffd20fffd23fffd27fffb01fffb03");
    int negotiationPieces = 3;
    // The pause between the negotiation pieces, and between the client's option reply and
    // "Password: ".
    int pauseMs = 50;
    // The router prompts for the password only once the client has answered the negotiation
    // (a client that waits for silence would otherwise lose the prompt). A client that never
    // answers gets the prompt this long after the connection; -1 waits for ever.
    int optionReplyWaitMs = 5000;
    // The password prompt goes out together with the option requests, without waiting for an
    // answer, as busybox telnetd and a console without telnet do.
    bool promptWithNegotiation = false;
    // Further rounds of option requests: each goes out once the client has answered every
    // request of the round before, and the prompt only after the answer to the last, as
    // inetutils and netkit telnetd negotiate. A client that leaves one unanswered is never
    // prompted.
    QList<QByteArray> laterNegotiation;
    // After this many wrong passwords in a row the router hangs up; 0 never hangs up.
    int maxPasswordTries = 3;
    // The session starts at the banner and the prompt, with no negotiation and no password: the
    // console an SSH login leads to (the SSH side has checked the password).
    bool consoleOnly = false;
    // Echo each command line back before its answer, as a real console would.
    bool echo = false;
    // SSH only: the shell's terminal maps every LF the console writes to CR LF (ONLCR), so the
    // console's CR LF reaches the client as CR CR LF.
    bool sshOnlcr = false;
    // SSH only: the algorithms the server allows and the failures it shows.
    SshQuirks sshQuirks;

    // Quirks.
    // >0: every reply goes out in pieces of this many bytes, each a write of its own.
    int splitReplies = 0;
    int splitDelayMs = 1;
    // Every CR the router sends is followed by a NUL.
    bool crNul = false;
    // "Password:" instead of "Password: ".
    bool passwordWithoutBlank = false;
    // The log ends without the prompt, and the router then stays silent.
    bool noPromptAfterLog = false;
    // >0: the log falls silent this long after every logPauseEvery lines, in the middle of the
    // next line, as over a slow link.
    int logPauseMs = 0;
    int logPauseEvery = 10;
    // >=0: hang up after this many log lines (after all of them when the log is shorter).
    int closeAfterLogLines = -1;
    // One of silentSteps(): the router goes silent once that step is reached (see there).
    QString silentAfter;
    // >0: "show log" streams at least this many bytes of generated dated lines, in whole lines,
    // instead of logLines.
    qint64 hugeLogBytes = 0;
    // After each session this many new dated lines are appended to logLines.
    int addLinesPerSession = 0;

    // Hostile modes; each names its moment with one of hostileSteps().
    // The router hangs up once that moment is reached, after what it has already queued.
    QString closeAfter;
    // randomCount seeded random bytes (randomBytes()) go out at that moment; then the
    // conversation goes on, or with randomOnly the router says nothing more.
    QString randomAt;
    qsizetype randomCount = 0;
    quint32 randomSeed = 1;
    bool randomOnly = false;
    // >0: an IAC storm (iacStorm() with stormSeed) of this many bytes follows the option
    // requests; with iacStormLater the same storm also goes before every later reply.
    qsizetype iacStormBytes = 0;
    quint32 stormSeed = 1;
    bool iacStormLater = false;
    // >0: the log ends with a line of this many bytes (longLinePart()) and no line end of its
    // own; the prompt, when it comes, follows it directly.
    qint64 longLineBytes = 0;
    // !=0: every reply goes out in two writes, splitDelayMs apart: the first n bytes, or, for
    // n < 0, all but the last -n bytes.
    int splitReplyAt = 0;
};

// The steps after which the router can fall silent:
//   "connect"      it accepts the connection and sends nothing at all;
//   "negotiation"  it sends its option requests and never prompts for the password;
//   "password"     it prompts, but never answers the password;
//   "lines", "columns", "showlog"
//                  it never answers "console lines …", "console columns …" or "show log".
// It keeps reading (and recording) what the client sends until the client hangs up.
inline QStringList silentSteps()
{
    return {"connect", "negotiation", "password", "lines", "columns", "showlog"};
}

// The moments of the hostile modes:
//   "connect"      right after accepting the connection;
//   "negotiation"  after the first piece of the option requests;
//   "prompt"       after "Password: " has gone out;
//   "password"     once a password line has come, before it is checked;
//   "lines", "columns", "showlog"
//                  once that command has come, before it is answered;
//   "log"          in the middle of the log: after half of its lines (or bytes, for a huge log).
inline QStringList hostileSteps()
{
    return {"connect", "negotiation", "prompt", "password", "lines", "columns", "showlog", "log"};
}
