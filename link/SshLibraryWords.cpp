// Listens to libssh's log on this thread for the errors it sets and the server's offer.
#include "link/SshLibraryWords.h"

#include <libssh/callbacks.h>
#include <libssh/libssh.h>

#include <cstring>

namespace {
// Far more than any handshake sets; a server that makes libssh repeat itself fills no memory.
constexpr qsizetype maxErrors = 32;
// libssh writes each log line into a buffer of this size: a list as long is cut off.
constexpr size_t logLineBytes = 1024;

// The server's lists come in this order after "KEXINIT received"; the same words precede ours.
constexpr const char* offerWords[] = {
    "kex algos: ",
    "server host key algo: ",
    "encryption client->server: ",
    "encryption server->client: ",
    "mac algo client->server: ",
    "mac algo server->client: ",
    "compression algo client->server: ",
    "compression algo server->client: ",
    "languages client->server: ",
    "languages server->client: ",
};
} // namespace

void SshLibraryWords::setSession(ssh_session_struct* session)
{
    clear();
    session_ = session;
}

void SshLibraryWords::clear()
{
    session_ = nullptr;
    errors_.clear();
    offer_ = {};
    offerLine_ = -1;
}

bool SshLibraryWords::isConnectionEnd(const QString& error)
{
    return error.startsWith(QLatin1String("Socket error: ")) || error.isEmpty();
}

QString SshLibraryWords::cause(const QString& fallback) const
{
    for (const QString& error : errors_) {
        if (!isConnectionEnd(error))
            return error;
    }
    return errors_.isEmpty() ? fallback : errors_.last();
}

SshLibraryWords::Listening::Listening(SshLibraryWords& words, bool withOffer)
    : level_(ssh_get_log_level()), callback_(reinterpret_cast<void*>(ssh_get_log_callback())),
      userdata_(ssh_get_log_userdata())
{
    ssh_set_log_callback(&SshLibraryWords::heard);
    ssh_set_log_userdata(&words);
    ssh_set_log_level(withOffer ? SSH_LOG_TRACE : SSH_LOG_WARN);
}

SshLibraryWords::Listening::~Listening()
{
    ssh_set_log_level(level_);
    ssh_set_log_userdata(userdata_);
    ssh_set_log_callback(reinterpret_cast<ssh_logging_callback>(callback_));
}

void SshLibraryWords::heard(int priority, const char* function, const char* buffer, void* userdata)
{
    if (userdata != nullptr && buffer != nullptr)
        static_cast<SshLibraryWords*>(userdata)->take(priority, function, buffer);
}

void SshLibraryWords::take(int priority, const char* function, const char* buffer)
{
    // Each line is "function: words".
    const size_t skip = function != nullptr ? std::strlen(function) + 2 : 0;
    if (std::strlen(buffer) < skip)
        return;
    const char* words = buffer + skip;
    // An error is logged as it is set: the session's error then holds these very words.
    if (priority <= SSH_LOG_WARN && session_ != nullptr &&
        std::strcmp(ssh_get_error(session_), words) == 0) {
        if (errors_.size() < maxErrors && (errors_.isEmpty() || errors_.last() != words))
            errors_ << QString::fromLocal8Bit(words);
        return;
    }
    if (offer_.complete || function == nullptr || std::strcmp(function, "ssh_list_kex") != 0) {
        if (std::strstr(words, "KEXINIT received") != nullptr && !offer_.complete)
            offerLine_ = 0;
        return;
    }
    if (offerLine_ < 0)
        return;
    const size_t prefix = std::strlen(offerWords[offerLine_]);
    if (std::strncmp(words, offerWords[offerLine_], prefix) != 0)
        return;
    QByteArray list(words + prefix);
    // A line as long as libssh's buffer may end inside a name: that name is not the server's.
    if (std::strlen(buffer) + 1 >= logLineBytes)
        list.truncate(qMax(qsizetype(0), list.lastIndexOf(',')));
    offer_.lists[size_t(offerLine_)] = list;
    if (++offerLine_ == int(offer_.lists.size()))
        offer_.complete = true;
}
