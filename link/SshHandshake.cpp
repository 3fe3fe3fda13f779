// The SSH handshake, one non-blocking step at a time: key exchange, the host key against
// known_hosts, the login, then a session channel with a terminal and a shell.
#include "link/SshSocket.h"

#include "fetch/StatusTexts.h"
#include "platform/Guard.h"

#include <libssh/libssh.h>

namespace {
// The router's console is sized for this; "ANSI" is the terminal the routers know.
constexpr char terminalType[] = "ANSI";
constexpr int terminalColumns = 200;
constexpr int terminalRows = 24;

QString methodNames(unsigned methods)
{
    static constexpr std::pair<unsigned, const char*> names[] = {
        {SSH_AUTH_METHOD_PUBLICKEY, "publickey"},
        {SSH_AUTH_METHOD_PASSWORD, "password"},
        {SSH_AUTH_METHOD_INTERACTIVE, "keyboard-interactive"},
        {SSH_AUTH_METHOD_HOSTBASED, "hostbased"},
        {SSH_AUTH_METHOD_GSSAPI_MIC, "gssapi-with-mic"}};
    QStringList shown;
    for (const auto& [bit, name] : names) {
        if (methods & bit)
            shown << QLatin1String(name);
    }
    return shown.isEmpty() ? QStringLiteral("(なし)") : shown.join(',');
}
} // namespace

void SshSocket::handshake()
{
    const quint64 generation = generation_;
    // Each step returns false while libssh waits for the network, or once the link has ended.
    for (;;) {
        const Phase phase = phase_;
        bool done = false;
        {
            // What libssh says inside the step: the reason of a failure, as it first said it.
            const SshLibraryWords::Listening listening(words_, false);
            switch (phase_) {
            case Phase::KeyExchange:
                done = stepKeyExchange();
                break;
            case Phase::AuthNone:
                done = stepAuthNone();
                break;
            case Phase::AuthPassword:
                done = stepPassword();
                break;
            case Phase::AuthKeyboard:
                done = stepKeyboard();
                break;
            case Phase::OpenChannel:
                done = stepOpenChannel();
                break;
            case Phase::RequestPty:
                done = stepRequestPty();
                break;
            case Phase::RequestShell:
                done = stepRequestShell();
                break;
            default:
                return;
            }
        }
        if (generation != generation_)
            return;
        if (phase_ != phase)
            words_.clearErrors();
        else if (failedWithoutSaying(phase))
            return;
        if (!done) {
            watch();
            return;
        }
    }
}

namespace {
// libssh's words for the server ending the connection, with or without a reason of its own.
bool serverEnded(const QString& detail)
{
    return SshLibraryWords::isConnectionEnd(detail) ||
           detail.startsWith(QLatin1String("Received SSH_MSG_DISCONNECT"));
}
} // namespace

bool SshSocket::failedWithoutSaying(Phase phase)
{
    if (session_ == nullptr || words_.errors().isEmpty() ||
        ssh_get_error_code(session_) != SSH_FATAL)
        return false;
    Refusal refusal = Refusal::NoShell;
    if (phase == Phase::KeyExchange)
        refusal = Refusal::ProtocolFailed;
    else if (phase == Phase::AuthNone || phase == Phase::AuthPassword ||
             phase == Phase::AuthKeyboard)
        refusal = Refusal::LoginRefused;
    failStep(refusal);
    return true;
}

void SshSocket::failStep(Refusal refusal)
{
    // libssh closes the connection after a failure of its own and may then say only that the
    // socket ended: its first word on it is the reason.
    const QString detail = words_.cause(QString::fromLocal8Bit(ssh_get_error(session_)));
    // It hangs up after a key exchange that found nothing in common: that, not the hang-up, is
    // what the user can do something about. Its words name the first such kind only; the
    // server's whole offer names every one.
    missing_ = missingSshAlgorithms(detail, libsshSupport());
    if (!missing_.isEmpty()) {
        if (words_.serverOffer().complete) {
            const SshMissingAlgorithms whole =
                missingSshAlgorithms(words_.serverOffer(), offered_, libsshSupport());
            if (!whole.isEmpty())
                missing_ = whole;
        }
        refuse(Refusal::NoCommonAlgorithm,
               missing_.traceLines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n") + detail);
        return;
    }
    // A fatal error is libssh giving up on the connection itself (a packet past its bounds, a
    // thousand questions): no refusal of the step, and no wrong password.
    if (serverEnded(detail))
        refuse(Refusal::HungUp, detail);
    else if (ssh_get_error_code(session_) == SSH_FATAL || !ssh_is_connected(session_) ||
             (ssh_get_status(session_) & SSH_CLOSED))
        refuse(Refusal::ProtocolFailed, detail);
    else
        refuse(refusal, detail);
}

void SshSocket::deliverUnanswered()
{
    const char* request = Texts::TraceOnly::sshRequestShell;
    if (phase_ == Phase::AuthNone || phase_ == Phase::AuthPassword || phase_ == Phase::AuthKeyboard)
        request = Texts::TraceOnly::sshRequestAuth;
    else if (phase_ == Phase::OpenChannel)
        request = Texts::TraceOnly::sshRequestChannel;
    else if (phase_ == Phase::RequestPty)
        request = Texts::TraceOnly::sshRequestPty;
    refuse(Refusal::NotAnswering, QString::fromUtf8(Texts::TraceOnly::sshRequestUnanswered)
                                      .arg(QString::fromUtf8(request))
                                      .arg(handshakeTimeoutMs_ / 1000.0));
}

bool SshSocket::stepKeyExchange()
{
    int rc = SSH_OK;
    {
        // The server's offer is said only at libssh's most talkative level.
        const SshLibraryWords::Listening listening(words_, true);
        rc = ssh_connect(session_);
    }
    if (rc == SSH_AGAIN)
        return false;
    if (rc != SSH_OK) {
        failStep(Refusal::ProtocolFailed);
        return false;
    }
    trace(QStringLiteral("SSHサーバー: ") + QString::fromLatin1(ssh_get_serverbanner(session_)));
    trace(QStringLiteral("鍵交換: ") + QString::fromLatin1(ssh_get_kex_algo(session_)));
    return checkHostKey();
}

bool SshSocket::stepAuthNone()
{
    const int rc = ssh_userauth_none(session_, nullptr);
    if (rc == SSH_AUTH_AGAIN)
        return false;
    if (rc == SSH_AUTH_ERROR) {
        failStep(Refusal::ProtocolFailed);
        return false;
    }
    if (char* banner = ssh_get_issue_banner(session_)) {
        trace(QStringLiteral("SSHバナー: ") + QString::fromUtf8(banner).trimmed());
        ssh_string_free_char(banner);
    }
    if (rc == SSH_AUTH_SUCCESS) {
        trace(QStringLiteral("認証方式: none"));
        phase_ = Phase::OpenChannel;
        return true;
    }
    methods_ = unsigned(ssh_userauth_list(session_, nullptr));
    trace(QStringLiteral("サーバーの認証方式: ") + methodNames(methods_));
    if (methods_ & SSH_AUTH_METHOD_PASSWORD)
        phase_ = Phase::AuthPassword;
    else if (methods_ & SSH_AUTH_METHOD_INTERACTIVE)
        phase_ = Phase::AuthKeyboard;
    else {
        refuse(Refusal::LoginRefused, QStringLiteral("password, keyboard-interactive"));
        return false;
    }
    return true;
}

bool SshSocket::stepPassword()
{
    const int rc = ssh_userauth_password(session_, nullptr, password_.constData());
    if (rc == SSH_AUTH_AGAIN)
        return false;
    return authenticationEnded(rc, QStringLiteral("password"));
}

// The server's questions; the one we answer is the password's. A second round after the answer
// means the answer was refused.
bool SshSocket::stepKeyboard()
{
    const int rc = ssh_userauth_kbdint(session_, nullptr, nullptr);
    if (rc == SSH_AUTH_AGAIN)
        return false;
    if (rc == SSH_AUTH_INFO) {
        const int prompts = ssh_userauth_kbdint_getnprompts(session_);
        if (prompts == 0)
            return true; // an empty round, as some servers send before their verdict
        if (prompts != 1 || answered_) {
            refuse(Refusal::LoginRefused);
            return false;
        }
        answered_ = true;
        ssh_userauth_kbdint_setanswer(session_, 0, password_.constData());
        return true;
    }
    return authenticationEnded(rc, QStringLiteral("keyboard-interactive"));
}

// A method's last answer: the shell comes next, or the login was refused (an error of the link
// itself is said as such).
bool SshSocket::authenticationEnded(int rc, const QString& method)
{
    if (rc == SSH_AUTH_SUCCESS) {
        trace(QStringLiteral("認証方式: ") + method);
        phase_ = Phase::OpenChannel;
        return true;
    }
    if (rc == SSH_AUTH_ERROR)
        failStep(Refusal::LoginRefused);
    else
        refuse(Refusal::LoginRefused);
    return false;
}

bool SshSocket::stepOpenChannel()
{
    // The password has done its part.
    password_.fill('\0');
    password_.clear();
    if (channel_ == nullptr)
        channel_ = ssh_channel_new(session_);
    if (channel_ == nullptr) {
        failStep(Refusal::NoShell);
        return false;
    }
    const int rc = ssh_channel_open_session(channel_);
    if (rc == SSH_AGAIN)
        return false;
    if (rc != SSH_OK) {
        failStep(Refusal::NoShell);
        return false;
    }
    phase_ = Phase::RequestPty;
    return true;
}

bool SshSocket::stepRequestPty()
{
    const int rc =
        ssh_channel_request_pty_size(channel_, terminalType, terminalColumns, terminalRows);
    if (rc == SSH_AGAIN)
        return false;
    if (rc != SSH_OK) {
        failStep(Refusal::NoShell);
        return false;
    }
    phase_ = Phase::RequestShell;
    return true;
}

bool SshSocket::stepRequestShell()
{
    const int rc = ssh_channel_request_shell(channel_);
    if (rc == SSH_AGAIN)
        return false;
    if (rc != SSH_OK) {
        failStep(Refusal::NoShell);
        return false;
    }
    becomeReady();
    return false;
}

void SshSocket::becomeReady()
{
    trace(QStringLiteral("シェル開始 (端末 %1, %2桁)")
              .arg(QLatin1String(terminalType))
              .arg(terminalColumns));
    deadline_.stop();
    phase_ = Phase::Ready;
    const quint64 generation = generation_;
    guarded([this] {
        if (onConnect)
            onConnect();
    });
    // The console's first bytes may already be inside libssh.
    if (generation == generation_)
        postPump();
}
