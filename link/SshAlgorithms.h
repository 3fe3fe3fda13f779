// The algorithms an SSH connection offers: OpenSSH's client defaults, changed per kind by the
// SshAlgorithms setting in OpenSSH's own syntax.
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

struct ssh_session_struct;
struct SshServerOffer;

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

// What a server that has nothing in common with us of some kinds needs, in the user's words.
struct SshMissingAlgorithms {
    // For each such kind: the server's offer, then what is missing and how it is allowed.
    QStringList traceLines;
    // "Kind=+names;Kind=+names" for the kinds of which libssh can use some name the server
    // offers; empty when there is none.
    QString allowSetting;
    // The server's names of the kinds of which libssh can use none (hmac-md5): never allowed.
    QStringList unsupported;
    bool isEmpty() const { return traceLines.isEmpty(); }
};

// From the server's whole offer, against the lists we offered: every kind without a name in
// common (a MAC only where the cipher chosen brings none of its own).
SshMissingAlgorithms missingSshAlgorithms(const SshServerOffer& offer,
                                          const SshAlgorithmLists& ours,
                                          const SshAlgorithmSupport& supported);
// From libssh's words for a key exchange that found nothing in common of a kind ("no match for
// method ...: server [...], client [...]"), which name the first such kind only; empty for any
// other words.
SshMissingAlgorithms missingSshAlgorithms(const QString& libsshError,
                                          const SshAlgorithmSupport& supported);
// The trace lines of the second, joined by CR LF.
QString noCommonAlgorithmText(const QString& libsshError, const SshAlgorithmSupport& supported);
// The setting with more parts after it: "setting;more", or more alone.
QString withSshAlgorithms(const QString& setting, const QString& more);

// Sets every list on the session; false, with libssh's words, when one is refused.
bool applySshAlgorithms(ssh_session_struct* session, const SshAlgorithmLists& lists,
                        QString& error);
