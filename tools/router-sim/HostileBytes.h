// The bytes of the hostile router modes, deterministic for a seed so that tests can rebuild them.
#pragma once

#include <QByteArray>

// Uniformly random bytes, NUL, IAC, CR and LF included.
QByteArray randomBytes(quint32 seed, qsizetype size);

// A run of telnet commands and nothing else: IAC WILL/WONT/DO/DONT with random options and
// subnegotiations IAC SB o 1 IAC SE, in random order, whole commands of at least size bytes in
// all (at most five more). No two text bytes stand side by side, so it never holds the command
// prompt or "Password: "; and it ends where a command ends, so that what follows it is text.
QByteArray iacStorm(quint32 seed, qsizetype size);

// Bytes [from, from + size) of a line of letters and digits that never ends.
QByteArray longLinePart(qint64 from, qsizetype size);
