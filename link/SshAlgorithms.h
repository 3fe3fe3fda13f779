// The algorithms an SSH connection offers: OpenSSH's client defaults, changed per kind by the
// SshAlgorithms setting in OpenSSH's own syntax.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <array>
#include <functional>

struct ssh_session_struct;

enum class SshAlgorithmKind { Kex, HostKeys, Ciphers, Macs };

// One comma-separated list per kind, in SshAlgorithmKind's order.
struct SshAlgorithmLists {
    std::array<QByteArray, 4> lists;
    const QByteArray& of(SshAlgorithmKind kind) const { return lists[size_t(kind)]; }
    QByteArray& of(SshAlgorithmKind kind) { return lists[size_t(kind)]; }
    bool operator==(const SshAlgorithmLists&) const = default;
};

// Whether this build's libssh can use the algorithm for the kind.
using SshAlgorithmSupport = std::function<bool(SshAlgorithmKind, const QByteArray&)>;
SshAlgorithmSupport libsshSupport();

// OpenSSH 9's client defaults, each list without what the support lacks.
SshAlgorithmLists defaultSshAlgorithms(const SshAlgorithmSupport& supported);

// The outcome of reading a setting: the lists, or what is wrong with it (the user's words, for
// the status text after its fixed part).
struct SshAlgorithmsResult {
    SshAlgorithmLists lists;
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// "Kind=list;Kind=list": Kind is KexAlgorithms, HostKeyAlgorithms, Ciphers or MACs (any case);
// a list starting with + appends to the defaults, - removes from them, ^ puts in front, and a
// plain one replaces them. Empty parts are allowed; every name must be one the support can use.
SshAlgorithmsResult parseSshAlgorithms(const QString& setting,
                                       const SshAlgorithmSupport& supported);

// libssh's words for a key exchange that found nothing in common of a kind ("no match for
// method ...: server [...], client [...]"): the server's offer and what is missing, in the
// user's words, the way to allow it with SshAlgorithms included; empty for any other words.
QString noCommonAlgorithmText(const QString& libsshError, const SshAlgorithmSupport& supported);

// Sets every list on the session; false, with libssh's words, when one is refused.
bool applySshAlgorithms(ssh_session_struct* session, const SshAlgorithmLists& lists,
                        QString& error);
