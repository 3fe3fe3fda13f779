// known_hosts read as OpenSSH reads it: which lines name a host, and what they say of its key.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <utility>

class QIODevice;

enum class KnownHostsMarker { None, CertAuthority, Revoked };

// One line of the file taken apart, without its line end. Fields are separated by blanks and
// tabs: an optional marker (@cert-authority, @revoked), the host patterns, the key type, the
// key in base64, and a comment that counts for nothing.
struct KnownHostsLine {
    enum class Kind {
        Blank,  // empty, blanks only, or a comment (#)
        Entry,  // every field there and the key readable
        Broken, // something is missing or unreadable: problem says what
    };
    Kind kind = Kind::Blank;
    KnownHostsMarker marker = KnownHostsMarker::None;
    QByteArray hosts; // the patterns field as written; empty when even that is missing
    QByteArray type;
    QByteArray blob; // the key's bytes, decoded
    QString problem;
};
KnownHostsLine parseKnownHostsLine(QByteArrayView line);

// Whether the patterns field names host (as known_hosts names it: "192.0.2.1" on port 22,
// "[192.0.2.1]:2222" on another). A field is either one hashed name, |1|salt|HMAC-SHA1 of the
// name keyed with the salt, both in base64, or a comma list of patterns with * and ?, compared
// without regard to case; a pattern after ! that matches rules the line out, whatever else
// matches.
bool knownHostsNamesMatch(QByteArrayView hosts, QByteArrayView host);

// A line of the file that names the host.
struct KnownHostsEntry {
    qint64 line = 0; // counted from 1
    KnownHostsMarker marker = KnownHostsMarker::None;
    QByteArray type;
    QByteArray blob;
};

struct KnownHostsVerdict {
    enum class Kind {
        Known,      // a line holds the offered key
        Changed,    // lines hold other keys for the host, none this one
        Unknown,    // no line holds a key for the host
        Revoked,    // a @revoked line for the host holds the offered key
        Unreadable, // the file, or a line for the host, cannot be read: nothing can be told
    };
    Kind kind = Kind::Unknown;
    // Known: the line with the key; Changed: the stored key it differs from (one of the same
    // kind first); Revoked: the @revoked line.
    KnownHostsEntry entry;
    // Unreadable: why, and the line (0 for the file as a whole).
    QString problem;
    qint64 problemLine = 0;
};

// The lines of one file that matter for one host, gathered as they come: the file is never held
// whole, however large it is, and a line may be of any length. Other hosts' lines, readable or
// not, and @cert-authority lines (never trusted for a plain host key) are passed over.
class KnownHostsScan {
public:
    explicit KnownHostsScan(QByteArray host) : host_(std::move(host)) {}

    void addLine(QByteArrayView line);
    // Every line of the device, to its end; false (and unreadable()) when reading failed.
    bool read(QIODevice& device);
    // The file as a whole could not be read.
    void setUnreadable(const QString& problem);

    // Nothing can be told of this host's key: the file, or a line for the host, is unreadable.
    bool unreadable() const { return !problem_.isEmpty(); }
    const QString& problem() const { return problem_; }
    qint64 problemLine() const { return problemLine_; }
    qint64 lines() const { return lines_; }
    const QList<KnownHostsEntry>& entries() const { return entries_; }
    // The types of the keys stored for the host (no revoked ones), in the file's order, once each.
    QList<QByteArray> storedTypes() const;

    // What the file says of the key the server offered (its bytes as the key's blob).
    KnownHostsVerdict verdict(const QByteArray& blob) const;

private:
    QByteArray host_;
    QList<KnownHostsEntry> entries_;
    qint64 lines_ = 0;
    QString problem_;
    qint64 problemLine_ = 0;
};

// The key type a host key algorithm signs with: "rsa-sha2-512" and "rsa-sha2-256" are
// "ssh-rsa" keys, "ssh-ed25519-cert-v01@openssh.com" an "ssh-ed25519" one.
QByteArray hostKeyTypeOf(QByteArrayView algorithm);
// A comma list of host key algorithms with those for the stored types moved to the front, in
// their order: the server then shows the key that was stored, when it has one, as OpenSSH's
// client does.
QByteArray preferStoredHostKeys(const QByteArray& algorithms, const QList<QByteArray>& stored);

// The line that stores a key, as OpenSSH writes it: "host type base64" and a line feed.
QByteArray knownHostsLineFor(const QByteArray& host, const QByteArray& type,
                             const QByteArray& blob);
// The command that removes the host's lines from the file, for a shell of this system.
enum class CommandShell { Posix, Windows };
QString removeHostCommand(const QByteArray& host, const QString& file, CommandShell shell);
