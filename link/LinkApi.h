// What the conversation needs of its link to the router's console; the real one is RouterLink,
// tests use a fake.
#pragma once

#include "link/ConsoleProtocol.h"
#include "platform/SocketApi.h"

#include <QByteArray>
#include <QString>
#include <functional>

struct HostKeyQuestion;
struct SshAlgorithmLists;

// Why a link that logs in itself (SSH) ended before the console was reached.
enum class LoginRefusal {
    HostKeyUnknown,    // no key stored for the host and nobody to ask (an unattended run)
    HostKeyDeclined,   // no key stored and the user said no
    HostKeyChanged,    // another key stored for the host: never replaced here
    HostKeyRevoked,    // the key is marked @revoked for the host: never used, never stored
    HostKeyUnchecked,  // known_hosts unreadable, or the accepted key could not be stored
    LoginRefused,      // no method we speak, or the password refused
    NoShell,           // the session, its terminal or its shell refused
    HungUp,            // the server closed the connection
    ProtocolFailed,    // the key exchange or another step of the protocol failed
    NoCommonAlgorithm, // the server offers nothing of one kind that we offer
    NotAnswering,      // past the key exchange, the server never answered a request
    OptionRefused,     // libssh refused an option of the session: nothing was sent
};

// The answer to the host key question at first contact. NotAsked: nobody there to answer (an
// unattended run); the key is refused as unknown. ServerLeft: the server hung up while the
// question was open, which closed it.
enum class HostKeyAnswer { Trust, Decline, NotAsked, ServerLeft };

// The socket's operations and notifications, and what a link adds to them: its console, and for
// a link that logs in itself the password, its steps for the trace, its refusals and the host
// key question.
class LinkApi : public SocketApi {
public:
    // The console of the link for the address set: how the conversation speaks to it.
    virtual ConsoleProtocol& console() = 0;
    // The password such a link logs in with; the others send it in the conversation.
    virtual void setPassword(const QByteArray&) {}
    // The algorithms such a link offers (read from the SshAlgorithms setting before connecting).
    virtual void setSshAlgorithms(const SshAlgorithmLists&) {}

    // A line for the trace (a step, never the password).
    std::function<void(const QString& line)> onTrace;
    // The end of an attempt that never reached the console, with the library's words; no
    // onDisconnect follows.
    std::function<void(LoginRefusal refusal, const QString& detail)> onRefused;
    // Asked at first contact, with the key and the host's known_hosts name; without a question
    // the key is refused as unknown. Told, too, of a key that is not the stored one, once the
    // connection is closed (the answer then counts for nothing).
    std::function<HostKeyAnswer(const HostKeyQuestion& question)> askHostKey;
};
