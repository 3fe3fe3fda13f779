// The telnet option reply: every option refused, every subnegotiation answered with "ANSI".
#pragma once

#include <QByteArray>

// Scans the received bytes, NULs included, for IAC commands and builds the reply in the order of
// the requests.
QByteArray MakeNegoReply(const QByteArray& received);
