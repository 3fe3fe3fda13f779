// Host key facts from the key's own bytes: its type, its size and its SHA256 fingerprint.
#include "link/SshHostKey.h"

#include <QCryptographicHash>
#include <QList>

#include <libssh/libssh.h>

namespace {
// RFC 4253 6.6: a key blob is a series of SSH strings and mpints, each a 32-bit length and its
// bytes: the type, then the key's numbers.
QList<QByteArray> blobFields(const QByteArray& blob)
{
    QList<QByteArray> fields;
    qsizetype at = 0;
    while (blob.size() - at >= 4 && fields.size() < 8) {
        const auto* p = reinterpret_cast<const uchar*>(blob.constData() + at);
        const quint32 length =
            quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
        at += 4;
        if (quint64(blob.size() - at) < length)
            break;
        fields.append(blob.mid(at, qsizetype(length)));
        at += qsizetype(length);
    }
    return fields;
}

int mpintBits(const QByteArray& field)
{
    qsizetype lead = 0;
    while (lead < field.size() && field[lead] == 0)
        ++lead;
    if (lead == field.size())
        return 0;
    int bits = int(field.size() - lead - 1) * 8;
    for (uchar top = uchar(field[lead]); top != 0; top >>= 1)
        ++bits;
    return bits;
}

// The size ssh-keygen shows: RSA's modulus n (string type, mpint e, mpint n), DSA's p (type, p,
// q, g, y), the curve's for the others.
int keyBits(const QByteArray& type, const QList<QByteArray>& fields)
{
    if (type == "ssh-ed25519" || type == "sk-ssh-ed25519@openssh.com")
        return 256;
    if (type.startsWith("ecdsa-sha2-nistp") || type == "sk-ecdsa-sha2-nistp256@openssh.com")
        return type.contains("384") ? 384 : type.contains("521") ? 521 : 256;
    if (type == "ssh-rsa" && fields.size() >= 3)
        return mpintBits(fields[2]);
    if (type == "ssh-dss" && fields.size() >= 2)
        return mpintBits(fields[1]);
    return 0;
}
} // namespace

QByteArray SshHostKey::shownType() const
{
    if (type == "ssh-ed25519")
        return "ED25519";
    if (type == "ssh-rsa")
        return "RSA";
    if (type.startsWith("ecdsa-"))
        return "ECDSA";
    if (type == "ssh-dss")
        return "DSA";
    return type.toUpper();
}

QByteArray SshHostKey::keygenLine() const
{
    return QByteArray::number(bits) + ' ' + fingerprint + " (" + shownType() + ')';
}

SshHostKey describeKeyBlob(const QByteArray& blob)
{
    SshHostKey described;
    const QList<QByteArray> fields = blobFields(blob);
    if (fields.isEmpty() || fields.first().isEmpty())
        return described;
    described.type = fields.first();
    described.bits = keyBits(described.type, fields);
    described.blob = blob;
    // As ssh-keygen -l: the key's SHA-256 in base64 without its padding.
    described.fingerprint = "SHA256:" + QCryptographicHash::hash(blob, QCryptographicHash::Sha256)
                                            .toBase64(QByteArray::OmitTrailingEquals);
    return described;
}

SshHostKey describeHostKey(ssh_key_struct* key)
{
    char* base64 = nullptr;
    if (key == nullptr || ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK)
        return {};
    const QByteArray blob = QByteArray::fromBase64(base64);
    ssh_string_free_char(base64);
    return describeKeyBlob(blob);
}
