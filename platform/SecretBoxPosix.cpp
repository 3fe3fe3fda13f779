// The per-user key file and the secretbox seal around it.
#include "platform/SecretBox.h"

#include "platform/PosixFolder.h"
#include "platform/UserFolder.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr size_t keySize = crypto_secretbox_KEYBYTES;
constexpr size_t nonceSize = crypto_secretbox_NONCEBYTES;
constexpr size_t tagSize = crypto_secretbox_MACBYTES;

bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

struct Key {
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { sodium_memzero(bytes, sizeof bytes); }
    unsigned char bytes[keySize];
};

enum class KeyRead { Read, Missing, Refused };

bool readAll(int fd, unsigned char* to, size_t size)
{
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::read(fd, to + done, size - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

// A key anyone else could read, swap or point us at protects nothing, so it is not used.
bool isTrustworthy(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0 &&
           st.st_size == static_cast<off_t>(keySize);
}

KeyRead readKey(const QByteArray& path, Key& key)
{
    int fd = ::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyRead::Missing : KeyRead::Refused;
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0 && isTrustworthy(st) && readAll(fd, key.bytes, keySize);
    ::close(fd);
    return ok ? KeyRead::Read : KeyRead::Refused;
}

bool writeTempKey(int fd, const Key& key)
{
    bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
              ::write(fd, key.bytes, keySize) == static_cast<ssize_t>(keySize) && ::fsync(fd) == 0;
    return ::close(fd) == 0 && ok;
}

// The key is written whole under a private name and then linked into place, which fails when
// the name exists: a second run racing us never sees half a key, and the loser reads the
// winner's key.
bool createKey(const QByteArray& path, const QByteArray& folder, Key& key)
{
    randombytes_buf(key.bytes, keySize);
    QByteArray temp = path + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool linked = writeTempKey(fd, key) && ::link(temp.constData(), path.constData()) == 0;
    int linkError = errno;
    ::unlink(temp.constData());
    if (linked) {
        syncFolder(QFile::decodeName(folder));
        return true;
    }
    return linkError == EEXIST && readKey(path, key) == KeyRead::Read;
}

bool obtainKey(Key& key, bool create)
{
    const QByteArray path = QFile::encodeName(userKeyPath());
    if (path.isEmpty() || !sodiumReady())
        return false;
    switch (readKey(path, key)) {
    case KeyRead::Read:
        return true;
    case KeyRead::Refused:
        return false;
    case KeyRead::Missing:
        break;
    }
    const QByteArray folder = path.left(path.lastIndexOf('/'));
    return create && makePrivateFolder(QFile::decodeName(folder)) && createKey(path, folder, key);
}

unsigned char* bytesOf(QByteArray& b)
{
    return reinterpret_cast<unsigned char*>(b.data());
}

const unsigned char* bytesOf(const QByteArray& b)
{
    return reinterpret_cast<const unsigned char*>(b.constData());
}

} // namespace

QString userKeyPath()
{
    const QString folder = userConfigFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/user.key");
}

std::optional<QByteArray> protectSecret(const QByteArray& plain)
{
    Key key;
    if (!obtainKey(key, true))
        return std::nullopt;
    QByteArray sealed(static_cast<qsizetype>(nonceSize + tagSize) + plain.size(),
                      Qt::Uninitialized);
    unsigned char* nonce = bytesOf(sealed);
    randombytes_buf(nonce, nonceSize);
    crypto_secretbox_easy(nonce + nonceSize, bytesOf(plain), static_cast<size_t>(plain.size()),
                          nonce, key.bytes);
    return sealed;
}

std::optional<QByteArray> unprotectSecret(const QByteArray& sealed)
{
    if (sealed.size() < static_cast<qsizetype>(nonceSize + tagSize))
        return std::nullopt;
    Key key;
    if (!obtainKey(key, false))
        return std::nullopt;
    const unsigned char* nonce = bytesOf(sealed);
    const size_t cipherSize = static_cast<size_t>(sealed.size()) - nonceSize;
    QByteArray plain(static_cast<qsizetype>(cipherSize - tagSize), Qt::Uninitialized);
    if (crypto_secretbox_open_easy(bytesOf(plain), nonce + nonceSize, cipherSize, nonce,
                                   key.bytes) != 0) {
        wipeBytes(plain);
        return std::nullopt;
    }
    return plain;
}

QByteArray sealedMarker()
{
    return QByteArrayLiteral("varnok-secret:v1:");
}

void wipeBytes(QByteArray& bytes)
{
    if (bytes.isDetached())
        sodium_memzero(bytes.data(), static_cast<size_t>(bytes.size()));
    bytes.clear();
}
