// One SSH connection to the simulator: key exchange, the password, a session with a terminal and
// a shell, then the bytes both ways between the channel and a console session.
#include "tools/router-sim/SshGateway.h"

#include <QFile>
#include <QSaveFile>

#include <arpa/inet.h>
#include <libssh/libssh.h>
#include <libssh/server.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int maxLogins = 3;
// Blocking calls give up after this; the end of the simulator wakes them sooner.
constexpr long blockingSeconds = 30;

struct Connection {
    int client;
    QByteArray hostKey;
    QByteArray password;
    quint16 consolePort;
    bool onlcr;
    SshQuirks quirks;
    std::shared_ptr<SshGateway::Shared> shared;
};

// The message interface's password accessor is marked deprecated in favour of server callbacks,
// which need an event loop of their own; a thread per connection has no use for one.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
QByteArray givenPassword(ssh_message message)
{
    const char* given = ssh_message_auth_password(message);
    return given ? QByteArray(given) : QByteArray();
}
#pragma GCC diagnostic pop

// A keyboard-interactive round of the quirks' many or long questions; the login never passes.
bool askTooMuch(ssh_session session, const Connection& c)
{
    const int count = c.quirks.keyboardPrompts > 0 ? c.quirks.keyboardPrompts : 1;
    const QByteArray longPrompt(qMax(qsizetype(1), c.quirks.promptBytes), 'P');
    std::vector<const char*> prompts(
        size_t(count), c.quirks.promptBytes > 0 ? longPrompt.constData() : "Password: ");
    std::vector<char> echo(size_t(count), 0);
    while (ssh_message message = ssh_message_get(session)) {
        if (ssh_message_type(message) == SSH_REQUEST_AUTH &&
            ssh_message_subtype(message) == SSH_AUTH_METHOD_INTERACTIVE) {
            ++c.shared->logins;
            ssh_message_auth_interactive_request(message, "", "", unsigned(count), prompts.data(),
                                                 echo.data());
        } else {
            ssh_message_auth_set_methods(message, SSH_AUTH_METHOD_INTERACTIVE);
            ssh_message_reply_default(message);
        }
        ssh_message_free(message);
    }
    return false;
}

bool authenticate(ssh_session session, const Connection& c)
{
    if (c.quirks.keyboardPrompts > 0 || c.quirks.promptBytes > 0)
        return askTooMuch(session, c);
    int refused = 0;
    while (ssh_message message = ssh_message_get(session)) {
        bool accepted = false;
        if (ssh_message_type(message) == SSH_REQUEST_AUTH &&
            ssh_message_subtype(message) == SSH_AUTH_METHOD_PASSWORD) {
            ++c.shared->logins;
            accepted = givenPassword(message) == c.password;
            if (!accepted)
                ++refused;
        }
        if (accepted) {
            ssh_message_auth_reply_success(message, 0);
        } else {
            ssh_message_auth_set_methods(message, SSH_AUTH_METHOD_PASSWORD);
            ssh_message_reply_default(message);
        }
        ssh_message_free(message);
        if (accepted)
            return true;
        if (refused >= maxLogins)
            return false;
    }
    return false;
}

ssh_channel openShell(ssh_session session, const QString& unanswered)
{
    ssh_channel channel = nullptr;
    while (ssh_message message = ssh_message_get(session)) {
        const int type = ssh_message_type(message);
        const int subtype = ssh_message_subtype(message);
        bool shell = false;
        const bool ignored = (unanswered == "channel" && type == SSH_REQUEST_CHANNEL_OPEN) ||
                             (unanswered == "pty" && type == SSH_REQUEST_CHANNEL &&
                              subtype == SSH_CHANNEL_REQUEST_PTY) ||
                             (unanswered == "shell" && type == SSH_REQUEST_CHANNEL &&
                              subtype == SSH_CHANNEL_REQUEST_SHELL);
        if (ignored) {
            // No answer at all, not even a refusal: the client waits.
        } else if (!channel && type == SSH_REQUEST_CHANNEL_OPEN && subtype == SSH_CHANNEL_SESSION) {
            channel = ssh_message_channel_request_open_reply_accept(message);
        } else if (channel && type == SSH_REQUEST_CHANNEL &&
                   (subtype == SSH_CHANNEL_REQUEST_PTY || subtype == SSH_CHANNEL_REQUEST_ENV ||
                    subtype == SSH_CHANNEL_REQUEST_WINDOW_CHANGE)) {
            ssh_message_channel_request_reply_success(message);
        } else if (channel && type == SSH_REQUEST_CHANNEL && subtype == SSH_CHANNEL_REQUEST_SHELL) {
            ssh_message_channel_request_reply_success(message);
            shell = true;
        } else {
            ssh_message_reply_default(message);
        }
        ssh_message_free(message);
        if (shell)
            return channel;
    }
    return nullptr;
}

int connectConsole(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// The channel's bytes to the console and back until either side ends.
void carry(ssh_session session, ssh_channel channel, int console, const Connection& c)
{
    char buffer[64 * 1024];
    while (!c.shared->stopping) {
        pollfd fds[2] = {{ssh_get_fd(session), POLLIN, 0}, {console, POLLIN, 0}};
        // Decoded bytes may wait inside libssh without the descriptor being readable.
        int n = ssh_channel_read_nonblocking(channel, buffer, sizeof buffer, 0);
        if (n > 0) {
            if (::send(console, buffer, size_t(n), MSG_NOSIGNAL) != n)
                return;
            continue;
        }
        if (n < 0 || ssh_channel_is_eof(channel) || ssh_channel_is_closed(channel)) {
            ::shutdown(console, SHUT_WR);
            return;
        }
        if (::poll(fds, 2, 200) < 0)
            return;
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(console, buffer, sizeof buffer, 0);
            if (got <= 0) {
                // The console hung up: so does the router.
                ssh_channel_send_eof(channel);
                ssh_channel_close(channel);
                return;
            }
            QByteArray out(buffer, got);
            if (c.onlcr)
                out.replace("\n", "\r\n");
            if (ssh_channel_write(channel, out.constData(), uint32_t(out.size())) != out.size())
                return;
        }
    }
}

void serve(Connection c)
{
    ssh_bind bind = ssh_bind_new();
    ssh_session session = ssh_new();
    ssh_bind_options_set(bind, SSH_BIND_OPTIONS_HOSTKEY, c.hostKey.constData());
    const std::pair<ssh_bind_options_e, QByteArray> lists[] = {
        {SSH_BIND_OPTIONS_KEY_EXCHANGE, c.quirks.kex},
        {SSH_BIND_OPTIONS_CIPHERS_C_S, c.quirks.ciphers},
        {SSH_BIND_OPTIONS_CIPHERS_S_C, c.quirks.ciphers},
        {SSH_BIND_OPTIONS_HMAC_C_S, c.quirks.macs},
        {SSH_BIND_OPTIONS_HMAC_S_C, c.quirks.macs},
        {SSH_BIND_OPTIONS_HOSTKEY_ALGORITHMS, c.quirks.hostKeyAlgorithms}};
    for (const auto& [option, list] : lists) {
        if (!list.isEmpty())
            ssh_bind_options_set(bind, option, list.constData());
    }
    long timeout = blockingSeconds;
    ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout);
    if (ssh_bind_accept_fd(bind, session, c.client) == SSH_OK &&
        ssh_handle_key_exchange(session) == SSH_OK && authenticate(session, c)) {
        if (ssh_channel channel = openShell(session, c.quirks.unanswered)) {
            const int console = connectConsole(c.consolePort);
            if (console >= 0) {
                carry(session, channel, console, c);
                ::close(console);
            }
            ssh_channel_free(channel);
        }
    }
    {
        // Before the descriptor closes: the end of the simulator must not wake a stranger's.
        std::lock_guard lock(c.shared->mutex);
        std::erase(c.shared->descriptors, c.client);
    }
    ssh_disconnect(session);
    ssh_free(session);
    ssh_bind_free(bind);
}
} // namespace

bool ensureHostKey(const QString& path, QString& error)
{
    if (QFile::exists(path))
        return true;
    ssh_key key = nullptr;
    char* text = nullptr;
    if (ssh_pki_generate(SSH_KEYTYPE_ED25519, 0, &key) != SSH_OK ||
        ssh_pki_export_privkey_base64(key, nullptr, nullptr, nullptr, &text) != SSH_OK) {
        ssh_key_free(key);
        error = QStringLiteral("cannot make a host key");
        return false;
    }
    ssh_key_free(key);
    QSaveFile file(path);
    const bool written = file.open(QIODevice::WriteOnly) &&
                         file.setPermissions(QFile::ReadOwner | QFile::WriteOwner) &&
                         file.write(text) == qint64(qstrlen(text)) && file.commit();
    ssh_string_free_char(text);
    if (!written)
        error = QStringLiteral("cannot write the host key %1: %2").arg(path, file.errorString());
    return written;
}

SshGateway::SshGateway(QString hostKeyPath, std::function<QByteArray()> password,
                       quint16 consolePort, std::function<bool()> onlcr,
                       std::function<SshQuirks()> quirks, QObject* parent)
    : QTcpServer(parent), hostKeyPath_(std::move(hostKeyPath)), password_(std::move(password)),
      onlcr_(std::move(onlcr)), quirks_(std::move(quirks)), consolePort_(consolePort),
      shared_(std::make_shared<Shared>())
{}

SshGateway::~SshGateway()
{
    shared_->stopping = true;
    {
        std::lock_guard lock(shared_->mutex);
        for (int fd : shared_->descriptors)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (std::thread& t : threads_)
        t.join();
}

void SshGateway::incomingConnection(qintptr descriptor)
{
    {
        std::lock_guard lock(shared_->mutex);
        shared_->descriptors.push_back(int(descriptor));
    }
    Connection c{int(descriptor),    QFile::encodeName(hostKeyPath_),   password_(), consolePort_,
                 onlcr_ && onlcr_(), quirks_ ? quirks_() : SshQuirks{}, shared_};
    threads_.emplace_back(serve, std::move(c));
}
