// The option reply's byte scan; the router sees exactly what this scan produces.
#include "link/NegoReply.h"

#include "link/TelnetBytes.h"

using namespace Telnet;

namespace {
void appendCommand(QByteArray& reply, unsigned char command, unsigned char option)
{
    reply.append(char(IAC));
    reply.append(char(command));
    reply.append(char(option));
}
} // namespace

// A NUL is the NVT's no-operation wherever it stands, except as the option byte of WILL, WONT,
// DO or DONT, where it is option 0 (BINARY). So the scan steps over NULs as if they were not
// there, and the reply is the one the same bytes without their NULs get, except that an option
// 0 is answered as option 0 and not with whatever byte follows it.
QByteArray MakeNegoReply(const QByteArray& received)
{
    static const char terminalType[] = {
        char(IAC), char(SB), char(TERMINAL_TYPE), char(IS), 'A', 'N',
        'S',       'I',      char(IAC),           char(SE)};
    const qsizetype n = received.size();
    auto at = [&](qsizetype i) -> unsigned char {
        // A command that is the last byte has no option after it; it is answered for option 0.
        return i < n ? static_cast<unsigned char>(received[i]) : 0;
    };
    auto nextByte = [&](qsizetype i) {
        do
            ++i;
        while (i < n && received[i] == '\0');
        return i;
    };

    QByteArray reply;
    qsizetype i = 0;
    // The last byte is never taken as an IAC: a lone IAC at the end has no command to answer.
    while (nextByte(i) < n) {
        if (at(i) != IAC) {
            i = nextByte(i);
            continue;
        }
        i = nextByte(i);
        switch (at(i)) {
        case SB:
            // The subnegotiation's own bytes are scanned like any others; its IAC SE adds nothing.
            i = nextByte(i);
            reply.append(terminalType, sizeof terminalType);
            break;
        case WILL:
        case WONT:
            // The scan goes on at the option byte, so an option 255 counts as a new IAC.
            ++i;
            appendCommand(reply, DONT, at(i));
            break;
        case DO:
        case DONT:
            ++i;
            appendCommand(reply, WONT, at(i));
            break;
        default:
            // Any other command: the scan resumes on it, so IAC IAC starts a new command.
            break;
        }
    }
    return reply;
}
