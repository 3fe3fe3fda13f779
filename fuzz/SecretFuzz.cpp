// Fuzzes the protected-password decoder: no input crashes it, and only a genuine sealed value
// opens.
#include "FuzzCheck.h"
#include "platform/SecretBox.h"
#include "shell/Settings.h"

#include <QByteArrayList>
#include <QDir>
#include <cstdlib>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray marker = "varnok-secret:v1:";
// The Windows build's marker: a value sealed there never passes for a clear password here.
const QByteArray windowsMarker = "varnok-dpapi:v1:";

// A fixed key, so that the sealed values of the committed corpus open on every machine.
QByteArray fixedKey()
{
    QByteArray key(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
    for (qsizetype i = 0; i < key.size(); ++i)
        key[i] = char(i * 7 + 3);
    return key;
}

struct Genuine {
    QByteArray sealed;
    QByteArray plain;
};

// The values sealed under the fixed key with the nonces 0, 1, 2...: the corpus holds them.
QList<Genuine>& genuineValues()
{
    static QList<Genuine> values;
    return values;
}

void sealGenuine(const QByteArrayList& plains)
{
    const QByteArray key = fixedKey();
    for (const QByteArray& plain : plains) {
        QByteArray sealed(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(),
                          char(0));
        auto* out = reinterpret_cast<unsigned char*>(sealed.data());
        out[0] = uchar(genuineValues().size());
        crypto_secretbox_easy(out + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.constData()),
                              size_t(plain.size()), out,
                              reinterpret_cast<const unsigned char*>(key.constData()));
        genuineValues().append({sealed, plain});
    }
}

void writeKey(const QByteArray& config)
{
    const QByteArray folder = config + "/varnok";
    const QByteArray key = fixedKey();
    FUZZ_CHECK(::mkdir(folder.constData(), 0700) == 0);
    const int fd = ::open((folder + "/user.key").constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    FUZZ_CHECK(fd >= 0);
    FUZZ_CHECK(::write(fd, key.constData(), size_t(key.size())) == key.size());
    ::close(fd);
}

char homeFolder[] = "/tmp/varnok-fuzz-secret-XXXXXX";

void removeHome()
{
    QDir(QString::fromLocal8Bit(homeFolder)).removeRecursively();
}

std::optional<QByteArray> genuinePlain(const QByteArray& sealed)
{
    for (const Genuine& g : genuineValues())
        if (g.sealed == sealed)
            return g.plain;
    return std::nullopt;
}

// Arbitrary stored bytes: only the genuine ones open, a value with the Windows marker gives no
// password, and a value without either marker is taken as a clear password of at most 1,023
// bytes.
void checkStored(const QByteArray& stored)
{
    const std::optional<QByteArray> opened = unprotectSecret(stored);
    FUZZ_CHECK(opened == genuinePlain(stored));
    const QByteArray password = passwordFromStored(stored);
    if (stored.startsWith(windowsMarker)) {
        FUZZ_CHECK(password.isEmpty());
        return;
    }
    if (!stored.startsWith(marker)) {
        FUZZ_CHECK(password == stored.left(1023));
        return;
    }
    const auto decoded = QByteArray::fromBase64Encoding(stored.mid(marker.size()),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    FUZZ_CHECK(password == (decoded ? genuinePlain(*decoded).value_or("") : QByteArray()));
}

// A value sealed now opens to the same bytes, and loses that the moment any byte changes.
void checkRoundTrip(const QByteArray& plain, uchar where)
{
    const std::optional<QByteArray> sealed = protectSecret(plain);
    FUZZ_CHECK(sealed);
    FUZZ_CHECK(unprotectSecret(*sealed) == plain);
    QByteArray damaged = *sealed;
    damaged[where % damaged.size()] ^= char(1 + where / damaged.size() % 255);
    FUZZ_CHECK(!unprotectSecret(damaged));
    FUZZ_CHECK(!unprotectSecret(sealed->chopped(1)));
    FUZZ_CHECK(passwordFromStored(protectedPassword(plain)) == plain);
}

} // namespace

// Everything the key is looked for under lives in a fresh temporary folder.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    FUZZ_CHECK(::mkdtemp(homeFolder));
    std::atexit(removeHome);
    const QByteArray config = QByteArray(homeFolder) + "/config";
    FUZZ_CHECK(::mkdir(config.constData(), 0700) == 0);
    ::setenv("HOME", homeFolder, 1);
    ::setenv("XDG_CONFIG_HOME", config.constData(), 1);
    writeKey(config);
    FUZZ_CHECK(sodium_init() >= 0);
    sealGenuine({"secret", "", "\x83\x70\x83\x58\x83\x8f\x81\x5b\x83\x68", QByteArray(300, 'x')});
    return 0;
}

// The first byte picks the check: even, the rest is a stored value; odd, a password to seal.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray rest = fuzzBytes(data + 1, size - 1);
    if (data[0] % 2 == 0)
        checkStored(rest);
    else
        checkRoundTrip(rest, size > 1 ? data[1] : 0);
    return 0;
}
