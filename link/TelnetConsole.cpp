// Telnet's side of the conversation: what is text, what is answered, how a line ends.
#include "link/TelnetConsole.h"

#include "fetch/LineLimit.h"
#include "fetch/StatusTexts.h"
#include "link/NegoReply.h"

#include <utility>

const char* TelnetConsole::startText() const
{
    return Texts::negotiationStarted;
}

void TelnetConsole::reset()
{
    filter_.reset();
    negotiationBytes_.clear();
    negotiationText_.clear();
}

void TelnetConsole::collectNegotiation(QByteArrayView arrival)
{
    // The requests are answered all at once, at the end, from the bytes as they came; only the
    // text around them is kept for later.
    negotiationBytes_.append(arrival);
    filter_.feed(arrival, negotiationText_, nullptr);
}

QByteArray TelnetConsole::takeNegotiationReply()
{
    // Built from empty every time: the reply answers this fetch's requests only.
    return MakeNegoReply(std::exchange(negotiationBytes_, {}));
}

QByteArray TelnetConsole::takeNegotiationText()
{
    return std::exchange(negotiationText_, {});
}

ConsoleAnswer TelnetConsole::decode(QByteArrayView arrival, QByteArray& text)
{
    // A request after the option reply: the router negotiates in rounds, or changes its mind.
    // Its bytes are no text of the conversation.
    QList<TelnetCommand> commands;
    filter_.feed(arrival, text, &commands);
    ConsoleAnswer answer;
    answer.reply = refusalOf(commands);
    if (answer.reply.isEmpty())
        return answer;
    for (const TelnetCommand& c : commands)
        answer.requests += c.bytes;
    return answer;
}

// No line we send needs an IAC doubled, because none holds a byte 255: the commands are ASCII,
// and the password reaches us from its field through CP932, whose bytes all lie below 0xFD (a
// character it cannot hold becomes "?").
QByteArray TelnetConsole::line(const QByteArray& text) const
{
    // The CR and the NUL that RFC 854 puts after a bare CR: a server that holds a bare CR until
    // the next byte says whether it is CR LF or CR NUL would otherwise never see the line end.
    // The NUL stands outside the limit: the longest password sent stays 254 characters.
    QByteArray sent = applyLineLimit(text + '\r');
    if (!sent.isEmpty())
        sent += '\0';
    return sent;
}

const char* TelnetConsole::refusalText(LoginRefusal) const
{
    // The telnet link never logs in by itself, so it never refuses before its console.
    return Texts::errorOccurred;
}
