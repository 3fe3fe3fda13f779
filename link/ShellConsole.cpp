// A shell's terminal over SSH: no network virtual terminal, so nothing of its bytes is protocol.
#include "link/ShellConsole.h"

#include "fetch/LineLimit.h"
#include "fetch/StatusTexts.h"
#include "link/LinkApi.h"

#include <utility>

const char* ShellConsole::startText() const
{
    return Texts::sshStarted;
}

ConsoleAnswer ShellConsole::decode(QByteArrayView arrival, QByteArray& text)
{
    // A byte 255 is text here like any other: the SSH channel carries the console's bytes as
    // they are, and nothing asks us anything in them.
    text.append(arrival);
    return {};
}

QByteArray ShellConsole::line(const QByteArray& text) const
{
    // The CR alone: a NUL after it would reach the console as the first byte of the next line.
    return applyLineLimit(text + '\r');
}

const char* ShellConsole::silentEndText() const
{
    // A server that ends the session before its console said a word hung up on us.
    return Texts::sshHungUp;
}

const char* ShellConsole::textOf(LoginRefusal refusal)
{
    static constexpr std::pair<LoginRefusal, const char*> texts[] = {
        {LoginRefusal::HostKeyUnknown, Texts::hostKeyUnknown},
        {LoginRefusal::HostKeyDeclined, Texts::hostKeyDeclined},
        {LoginRefusal::HostKeyChanged, Texts::hostKeyChanged},
        {LoginRefusal::HostKeyUnchecked, Texts::hostKeyUnchecked},
        {LoginRefusal::LoginRefused, Texts::sshLoginFailed},
        {LoginRefusal::NoShell, Texts::sshNoShell},
        {LoginRefusal::HungUp, Texts::sshHungUp},
        {LoginRefusal::ProtocolFailed, Texts::sshFailed}};
    for (const auto& [kind, words] : texts) {
        if (kind == refusal)
            return words;
    }
    return Texts::sshFailed;
}

QString ShellConsole::messageOf(LoginRefusal refusal, const QString& detail)
{
    const QString text = QString::fromUtf8(textOf(refusal));
    return detail.isEmpty() ? text : text + QStringLiteral(": ") + detail;
}
