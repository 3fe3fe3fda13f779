// How the simulator's SSH side departs from an ordinary router: the algorithms it allows, and the
// failures of an SSH server that the client must put in words.
#pragma once

#include <QByteArray>
#include <QString>

struct SshQuirks {
    // Comma-separated lists the server allows; empty: libssh's own server defaults.
    QByteArray kex;
    QByteArray ciphers;
    QByteArray macs;
    QByteArray hostKeyAlgorithms;
    // >0: keyboard-interactive is the only login, and its first round asks this many questions.
    int keyboardPrompts = 0;
    // >0: keyboard-interactive is the only login, and its one question is this many bytes long.
    qsizetype promptBytes = 0;
    // One of "channel", "pty", "shell": the server never answers that request (it keeps reading
    // until the client hangs up).
    QString unanswered;
};
