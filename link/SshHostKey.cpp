// Host key facts through libssh: its own type names and fingerprint; the size from the key blob.
#include "link/SshHostKey.h"

#include <libssh/libssh.h>

namespace {
// RFC 4253 6.6: an RSA key blob is string "ssh-rsa", mpint e, mpint n. The size ssh-keygen shows
// is the bit length of n.
int rsaBits(const QByteArray& blob)
{
    qsizetype at = 0;
    QByteArray field;
    for (int i = 0; i < 3; ++i) {
        if (blob.size() - at < 4)
            return 0;
        const auto* p = reinterpret_cast<const uchar*>(blob.constData() + at);
        const quint32 length =
            quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
        at += 4;
        if (quint64(blob.size() - at) < length)
            return 0;
        field = blob.mid(at, qsizetype(length));
        at += qsizetype(length);
    }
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

int keyBits(ssh_key key, enum ssh_keytypes_e type)
{
    switch (type) {
    case SSH_KEYTYPE_ED25519:
        return 256;
    case SSH_KEYTYPE_ECDSA_P256:
        return 256;
    case SSH_KEYTYPE_ECDSA_P384:
        return 384;
    case SSH_KEYTYPE_ECDSA_P521:
        return 521;
    case SSH_KEYTYPE_RSA: {
        char* base64 = nullptr;
        if (ssh_pki_export_pubkey_base64(key, &base64) != SSH_OK)
            return 0;
        const QByteArray blob = QByteArray::fromBase64(base64);
        ssh_string_free_char(base64);
        return rsaBits(blob);
    }
    default:
        return 0;
    }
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

SshHostKey describeHostKey(ssh_key_struct* key)
{
    SshHostKey described;
    if (key == nullptr)
        return described;
    const enum ssh_keytypes_e type = ssh_key_type(key);
    unsigned char* hash = nullptr;
    size_t hashLength = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hashLength) != 0)
        return described;
    char* fingerprint = ssh_get_fingerprint_hash(SSH_PUBLICKEY_HASH_SHA256, hash, hashLength);
    ssh_clean_pubkey_hash(&hash);
    if (fingerprint == nullptr)
        return described;
    described.fingerprint = fingerprint;
    ssh_string_free_char(fingerprint);
    const char* name = ssh_key_type_to_char(type);
    described.type = name ? name : "";
    described.bits = keyBits(key, type);
    return described;
}
