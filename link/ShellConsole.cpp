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

void ShellConsole::reset()
{
    crRun_ = 0;
    heldCr_ = false;
}

// A byte 255 is text here like any other: the SSH channel carries the console's bytes as they
// are, and nothing asks us anything in them. Only CR CR LF changes: a console that writes CR LF
// through a terminal that maps LF to CR LF (ONLCR) sends it for one line end, and kept as it came
// every line would be followed by an empty one. One CR of such a run goes, the one just before
// the LF. The text is only ever appended to (the awaited-text searches never look back), so the
// last CR of a run of two or more at the end of an arrival waits for the next byte: it goes if
// that is the LF.
ConsoleAnswer ShellConsole::decode(QByteArrayView arrival, QByteArray& text)
{
    if (arrival.isEmpty())
        return {};
    if (heldCr_) {
        heldCr_ = false;
        if (arrival.front() != '\n')
            text.append('\r');
    }
    qsizetype from = 0;
    for (qsizetype i = 0; i < arrival.size(); ++i) {
        const char c = arrival[i];
        if (c == '\r') {
            ++crRun_;
            continue;
        }
        // At i == 0 the CR that goes was the one held back.
        if (c == '\n' && crRun_ >= 2 && i > 0) {
            text.append(arrival.sliced(from, i - 1 - from));
            from = i;
        }
        crRun_ = 0;
    }
    // A run of two or more CRs ends the arrival only when its last byte is a CR.
    const bool hold = crRun_ >= 2;
    text.append(arrival.sliced(from, arrival.size() - from - (hold ? 1 : 0)));
    heldCr_ = hold;
    return {};
}

void ShellConsole::flush(QByteArray& text)
{
    if (heldCr_)
        text.append('\r');
    // What follows belongs to another reply: no CR of this one goes for its LF.
    reset();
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

const char* ShellConsole::noPromptText() const
{
    // The login is the link's and succeeded: the shell it opened never showed its prompt.
    return Texts::sshNoPrompt;
}

const char* ShellConsole::textOf(LoginRefusal refusal)
{
    static constexpr std::pair<LoginRefusal, const char*> texts[] = {
        {LoginRefusal::HostKeyUnknown, Texts::hostKeyUnknown},
        {LoginRefusal::HostKeyDeclined, Texts::hostKeyDeclined},
        {LoginRefusal::HostKeyChanged, Texts::hostKeyChanged},
        {LoginRefusal::HostKeyRevoked, Texts::hostKeyRevoked},
        {LoginRefusal::HostKeyUnchecked, Texts::hostKeyUnchecked},
        {LoginRefusal::LoginRefused, Texts::sshLoginFailed},
        {LoginRefusal::NoShell, Texts::sshNoShell},
        {LoginRefusal::HungUp, Texts::sshHungUp},
        {LoginRefusal::ProtocolFailed, Texts::sshFailed},
        {LoginRefusal::NoCommonAlgorithm, Texts::sshNoCommonAlgorithm},
        {LoginRefusal::NotAnswering, Texts::sshNotAnswering},
        {LoginRefusal::OptionRefused, Texts::sshOptionRefused}};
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
