// A server's host key as the user compares it: type, size and SHA256 fingerprint, as ssh-keygen -l;
// and what the window is asked or told about one.
#pragma once

#include <QByteArray>
#include <QString>

struct ssh_key_struct;
class HostKeyWatch;

struct SshHostKey {
    QByteArray type;        // the key's SSH name: "ssh-ed25519", "ssh-rsa", ...
    int bits = 0;           // 256 for ed25519, the modulus size for RSA
    QByteArray fingerprint; // "SHA256:" and the unpadded base64 of the key's SHA-256
    QByteArray blob;        // the public key's bytes (RFC 4253 6.6), as known_hosts holds them

    // The type as ssh-keygen shows it in brackets: "ED25519", "RSA", "ECDSA".
    QByteArray shownType() const;
    // "256 SHA256:... (ED25519)", the line ssh-keygen -l prints without the comment.
    QByteArray keygenLine() const;
};

// The facts of a public key blob; an empty type when it cannot be read.
SshHostKey describeKeyBlob(const QByteArray& blob);
// The facts of a libssh public key; an empty type when the key cannot be read.
SshHostKey describeHostKey(ssh_key_struct* key);

// What the window is asked at first contact (Unknown: store the key or not), or told when the
// key is not the stored one (Changed: the connection is closed already, nothing to answer).
struct HostKeyQuestion {
    enum class Kind { Unknown, Changed };
    Kind kind = Kind::Unknown;
    SshHostKey offered;
    QByteArray hostName; // as known_hosts names it
    // Changed: the stored key, where it is, and the command that removes it.
    SshHostKey stored;
    QString file;
    qint64 line = 0;
    QString removeCommand;
    // Unknown: says when the server hung up while the question is open; the question then
    // closes and is answered ServerLeft.
    HostKeyWatch* watch = nullptr;
};
