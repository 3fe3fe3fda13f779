// A server's host key as the user compares it: type, size and SHA256 fingerprint, as ssh-keygen -l.
#pragma once

#include <QByteArray>
#include <QString>

struct ssh_key_struct;

struct SshHostKey {
    QByteArray type;        // the key's SSH name: "ssh-ed25519", "ssh-rsa", ...
    int bits = 0;           // 256 for ed25519, the modulus size for RSA
    QByteArray fingerprint; // "SHA256:" and the unpadded base64 of the key's SHA-256

    // The type as ssh-keygen shows it in brackets: "ED25519", "RSA", "ECDSA".
    QByteArray shownType() const;
    // "256 SHA256:... (ED25519)", the line ssh-keygen -l prints without the comment.
    QByteArray keygenLine() const;
};

// The facts of a libssh public key; an empty type when the key cannot be read.
SshHostKey describeHostKey(ssh_key_struct* key);
