// The SSH link's seam: open, data, send and close with the client socket's contracts.
#include "link/SshSocket.h"

#include "platform/Failure.h"
#include "platform/Guard.h"
#include "platform/LinkContract.h"

#include <QProcess>

#include <iterator>
#include <libssh/libssh.h>
#include <utility>

SshSocket::SshSocket(QObject* parent) : QObject(parent)
{
    deadline_.setSingleShot(true);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        if (phase_ != Phase::Idle && phase_ != Phase::Ready && phase_ != Phase::Closing)
            deliverTimeout();
    });
}

SshSocket::~SshSocket()
{
    release();
}

void SshSocket::open()
{
    // What an earlier attempt left goes; the password given for this one stays.
    const QByteArray password = std::exchange(password_, QByteArray());
    release();
    password_ = password;
    received_.clear();
    missing_ = {};
    const auto target = parseSshAddress(address_);
    if (!target) {
        if (onDisconnect)
            onDisconnect();
        throw Failure(QStringLiteral("アドレスが正しくありません: ") + address_);
    }
    target_ = *target;
    tcp_ = std::make_unique<ClientSocket>();
    tcp_->setAddress(target_.socketAddress());
    tcp_->setPort(target_.port);
    // A refusal or a timeout of the TCP attempt is the client socket's, with its numbers and texts.
    // Its notifications count only for the attempt they belong to.
    const quint64 attempt = generation_;
    tcp_->onError = [this, attempt](int& code) {
        if (attempt != generation_)
            return;
        release();
        if (onError)
            onError(code);
    };
    tcp_->onDisconnect = [this, attempt] {
        if (attempt == generation_ && onDisconnect)
            onDisconnect();
    };
    tcp_->onConnect = [this, attempt] {
        if (attempt == generation_)
            startSession();
    };
    phase_ = Phase::Tcp;
    deadline_.start(handshakeTimeoutMs_);
    tcp_->open();
}

void SshSocket::startSession()
{
    const qintptr fd = tcp_->takeDescriptor();
    fd_ = fd;
    fdIdentity_ = fd == -1 ? 0 : ClientSocket::descriptorIdentity(fd);
    if (!readKnownHosts())
        return;
    session_ = ssh_new();
    if (session_ == nullptr || fd == -1) {
        refuse(Refusal::ProtocolFailed);
        return;
    }
    words_.setSession(session_);
    if (!setOptions(fd))
        return;
    ssh_set_blocking(session_, 0);
    readNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    writeNotifier_ = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Write);
    connect(readNotifier_.get(), &QSocketNotifier::activated, this, [this] { activity(); });
    connect(writeNotifier_.get(), &QSocketNotifier::activated, this, [this] { activity(); });
    phase_ = Phase::KeyExchange;
    handshake();
}

namespace {
// An option libssh refused: its name for the trace, and libssh's words.
QString optionRefused(ssh_session session, const char* name)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(name),
                                        QString::fromLocal8Bit(ssh_get_error(session)));
}
} // namespace

bool SshSocket::setOptions(qintptr fd)
{
    // libssh speaks over the descriptor but, given it this way, never closes it (0.10 leaves it
    // open through ssh_disconnect and ssh_free): release() closes it.
    socket_t descriptor = socket_t(fd);
    // libssh reads known_hosts only to put the stored key types first among the host key
    // algorithms, which is done here from our own reading of the file (SshHostKeyCheck.cpp): it
    // gets a file that is always there and always empty, and never reads the user's own.
    const QByteArray knownHosts = QProcess::nullDevice().toLocal8Bit();
    const int port = target_.port;
    const int no = 0;
    // Only our own known_hosts counts; the user's ~/.ssh/config and the system's list never do.
    // An option libssh did not take would leave its own default in place: nothing is sent then.
    const std::pair<ssh_options_e, const void*> options[] = {
        {SSH_OPTIONS_FD, &descriptor},
        {SSH_OPTIONS_HOST, target_.host.constData()},
        {SSH_OPTIONS_PORT, &port},
        {SSH_OPTIONS_USER, target_.user.constData()},
        {SSH_OPTIONS_PROCESS_CONFIG, &no},
        {SSH_OPTIONS_KNOWNHOSTS, knownHosts.constData()},
        {SSH_OPTIONS_GLOBAL_KNOWNHOSTS, knownHosts.constData()},
    };
    static constexpr const char* names[] = {"SSH_OPTIONS_FD",
                                            "SSH_OPTIONS_HOST",
                                            "SSH_OPTIONS_PORT",
                                            "SSH_OPTIONS_USER",
                                            "SSH_OPTIONS_PROCESS_CONFIG",
                                            "SSH_OPTIONS_KNOWNHOSTS",
                                            "SSH_OPTIONS_GLOBAL_KNOWNHOSTS"};
    for (size_t i = 0; i < std::size(options); ++i) {
        if (ssh_options_set(session_, options[i].first, options[i].second) != SSH_OK) {
            refuse(Refusal::OptionRefused, optionRefused(session_, names[i]));
            return false;
        }
    }
    offered_ = algorithms_ ? *algorithms_ : defaultSshAlgorithms(libsshSupport());
    offered_.of(SshAlgorithmKind::HostKeys) =
        preferStoredHostKeys(offered_.of(SshAlgorithmKind::HostKeys), storedHostKeyTypes());
    QString refused;
    if (!applySshAlgorithms(session_, offered_, refused)) {
        refuse(Refusal::OptionRefused, refused);
        return false;
    }
    return true;
}

QByteArray SshSocket::receiveAll()
{
    return std::exchange(received_, QByteArray());
}

void SshSocket::send(const QByteArray& bytes)
{
    if (phase_ != Phase::Ready || bytes.isEmpty())
        return;
    unsent_.append(bytes);
    flush();
}

void SshSocket::close()
{
    // The handshake goes on like a pending attempt; an ended link has nothing to close.
    if (phase_ != Phase::Ready)
        return;
    phase_ = Phase::Closing;
    readNotifier_->setEnabled(false);
    writeNotifier_->setEnabled(false);
    closeInsideHandler(generation_, onDisconnect, [this] { release(); });
}

void SshSocket::release()
{
    ++generation_;
    deadline_.stop();
    readNotifier_.reset();
    writeNotifier_.reset();
    if (channel_ != nullptr)
        ssh_channel_free(channel_);
    channel_ = nullptr;
    // What libssh says from here on is no longer this attempt's.
    words_.clear();
    if (session_ != nullptr) {
        // Says goodbye where the link still stands.
        ssh_disconnect(session_);
        ssh_free(session_);
    }
    session_ = nullptr;
    // Every end closes the connection: a router takes only a few sessions at once.
    ClientSocket::closeTaken(std::exchange(fd_, -1), std::exchange(fdIdentity_, 0));
    // Its own handler may be running: it goes once that has returned.
    if (tcp_)
        tcp_.release()->deleteLater();
    password_.fill('\0');
    password_.clear();
    unsent_.clear();
    methods_ = 0;
    answered_ = false;
    pumpPosted_ = false;
    phase_ = Phase::Idle;
}

void SshSocket::watch()
{
    if (session_ == nullptr || !readNotifier_)
        return;
    readNotifier_->setEnabled(true);
    writeNotifier_->setEnabled((ssh_get_poll_flags(session_) & SSH_WRITE_PENDING) != 0);
}

void SshSocket::activity()
{
    if (phase_ == Phase::Ready)
        pump();
    else if (phase_ != Phase::Idle && phase_ != Phase::Closing)
        handshake();
}

void SshSocket::pump()
{
    pumpPosted_ = false;
    if (phase_ != Phase::Ready)
        return;
    const quint64 generation = generation_;
    flush();
    if (generation != generation_)
        return;
    qsizetype got = 0;
    bool ended = false;
    char chunk[64 * 1024];
    while (got < maxReadPerEvent) {
        const int n = ssh_channel_read_nonblocking(channel_, chunk, sizeof chunk, 0);
        if (n > 0) {
            received_.append(chunk, n);
            got += n;
            continue;
        }
        // The end of the channel or of the whole connection: the router hung up.
        ended = n == SSH_EOF || n == SSH_ERROR || ssh_channel_is_eof(channel_) ||
                ssh_channel_is_closed(channel_);
        break;
    }
    if (ended)
        readNotifier_->setEnabled(false);
    if (got > 0)
        guarded([this] {
            if (onRead)
                onRead();
        });
    if (generation != generation_)
        return;
    if (ended) {
        QMetaObject::invokeMethod(
            this,
            [this, generation] {
                if (generation == generation_)
                    deliverDisconnect();
            },
            Qt::QueuedConnection);
        return;
    }
    // What libssh already holds decoded never wakes the notifier again.
    if (got >= maxReadPerEvent)
        postPump();
    watch();
}

void SshSocket::flush()
{
    while (!unsent_.isEmpty() && phase_ == Phase::Ready) {
        const int n = ssh_channel_write(channel_, unsent_.constData(), uint32_t(unsent_.size()));
        if (n <= 0)
            break; // no window now: the next activity tries again; an error ends in the read
        unsent_.remove(0, n);
    }
    watch();
}

void SshSocket::postPump()
{
    if (pumpPosted_)
        return;
    pumpPosted_ = true;
    const quint64 generation = generation_;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation == generation_)
                pump();
        },
        Qt::QueuedConnection);
}

void SshSocket::deliverDisconnect()
{
    release();
    guarded([this] {
        if (onDisconnect)
            onDisconnect();
    });
}

void SshSocket::deliverTimeout()
{
    // Past the key exchange the server has spoken SSH: its silence to a request is its own.
    if (phase_ != Phase::Tcp && phase_ != Phase::KeyExchange)
        return deliverUnanswered();
    // A server that never finishes the handshake is a silent router, as for telnet.
    release();
    guarded([this] {
        int shown = wsaTimedOut;
        if (onError)
            onError(shown);
        if (shown != 0)
            throw Failure(QStringLiteral("Asynchronous socket error %1").arg(shown),
                          Failure::Origin::SocketNotification, shown);
    });
}

void SshSocket::refuse(Refusal refusal, const QString& detail)
{
    release();
    guarded([this, refusal, detail] {
        if (!onRefused)
            throw Failure(ShellConsole::messageOf(refusal, detail));
        onRefused(refusal, detail);
    });
}

void SshSocket::trace(const QString& line)
{
    if (onTrace)
        onTrace(line);
}
