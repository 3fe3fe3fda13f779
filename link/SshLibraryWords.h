// What libssh says while our calls into it run: the errors it sets on the session, in order, and
// the server's algorithm offer from the key exchange, which its last error alone never shows whole.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>

struct ssh_session_struct;

// The server's KEXINIT lists, in libssh's order: key exchange, host key, cipher and MAC each way,
// compression each way, languages each way; empty until the server's has come.
struct SshServerOffer {
    std::array<QByteArray, 10> lists;
    bool complete = false;
};

class SshLibraryWords {
public:
    void setSession(ssh_session_struct* session);
    // Forgets the errors (a step of the handshake has passed); the offer stays for the session.
    void clearErrors() { errors_.clear(); }
    void clear();

    // The errors set on the session while it listened, the first first.
    const QStringList& errors() const { return errors_; }
    // The one that says why the step failed: libssh closes the connection after a failure of its
    // own and then says only that the socket ended ("Socket error: Success"), so the first error
    // that is no such end; the last one said when all of them are (the server hung up), or
    // fallback when nothing was heard.
    QString cause(const QString& fallback) const;
    // Whether the cause is the connection's end rather than anything libssh refused.
    static bool isConnectionEnd(const QString& error);
    const SshServerOffer& serverOffer() const { return offer_; }

    // Listens while it lives. libssh's log level and its callback belong to the thread, so only
    // our own calls on this thread are heard, and what was set before comes back at the end.
    // withOffer: the key exchange, whose offer libssh tells only at its most talkative level.
    class Listening {
    public:
        Listening(SshLibraryWords& words, bool withOffer);
        ~Listening();
        Listening(const Listening&) = delete;
        Listening& operator=(const Listening&) = delete;

    private:
        int level_;
        void* callback_;
        void* userdata_;
    };

private:
    static void heard(int priority, const char* function, const char* buffer, void* userdata);
    void take(int priority, const char* function, const char* buffer);

    ssh_session_struct* session_ = nullptr;
    QStringList errors_;
    SshServerOffer offer_;
    int offerLine_ = -1; // the next list of the server's offer, -1 before its KEXINIT came
};
