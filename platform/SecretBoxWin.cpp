// The password's seal on Windows: DPAPI for the current user, without any prompt.
#include "platform/SecretBox.h"

#include <windows.h>

#include <dpapi.h>

namespace {
// Bytes handed back by DPAPI belong to LocalFree; a plain copy is wiped before it goes.
QByteArray takeBlob(DATA_BLOB& blob)
{
    QByteArray bytes(reinterpret_cast<const char*>(blob.pbData), qsizetype(blob.cbData));
    SecureZeroMemory(blob.pbData, blob.cbData);
    LocalFree(blob.pbData);
    return bytes;
}

DATA_BLOB blobOf(const QByteArray& bytes)
{
    return DATA_BLOB{DWORD(bytes.size()),
                     reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData()))};
}
} // namespace

QByteArray sealedMarker()
{
    return QByteArrayLiteral("varnok-dpapi:v1:");
}

QString userKeyPath()
{
    return {};
}

std::optional<QByteArray> protectSecret(const QByteArray& plain)
{
    DATA_BLOB in = blobOf(plain);
    DATA_BLOB out{};
    if (!CryptProtectData(&in, L"Varnok", nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                          &out))
        return std::nullopt;
    return takeBlob(out);
}

std::optional<QByteArray> unprotectSecret(const QByteArray& sealed)
{
    if (sealed.isEmpty())
        return std::nullopt;
    DATA_BLOB in = blobOf(sealed);
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN,
                            &out))
        return std::nullopt;
    return takeBlob(out);
}

void wipeBytes(QByteArray& bytes)
{
    if (bytes.isDetached())
        SecureZeroMemory(bytes.data(), size_t(bytes.size()));
    bytes.clear();
}
