// Fuzzes the known_hosts reading: a file's lines for one host, its markers, hashed names, ports
// and key types. Whatever the file, the verdict is one its lines bear out, a line read alone is
// read as in the file, and a key stored for a plain name is found again.
#include "FuzzCheck.h"
#include "link/KnownHosts.h"
#include "link/SshHostKey.h"

#include <QBuffer>
#include <QMessageAuthenticationCode>

namespace {

using V = KnownHostsVerdict::Kind;

KnownHostsScan scanOf(const QByteArray& host, const QByteArray& file)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    KnownHostsScan scan(host);
    FUZZ_CHECK(scan.read(buffer) || scan.unreadable());
    return scan;
}

void checkVerdict(const KnownHostsScan& scan, const QByteArray& blob)
{
    const KnownHostsVerdict v = scan.verdict(blob);
    switch (v.kind) {
    case V::Known:
        FUZZ_CHECK(v.entry.marker == KnownHostsMarker::None && v.entry.blob == blob);
        break;
    case V::Revoked:
        FUZZ_CHECK(v.entry.marker == KnownHostsMarker::Revoked && v.entry.blob == blob);
        break;
    case V::Changed:
        FUZZ_CHECK(v.entry.marker == KnownHostsMarker::None && v.entry.blob != blob);
        break;
    case V::Unreadable:
        FUZZ_CHECK(scan.unreadable() && !v.problem.isEmpty());
        FUZZ_CHECK(v.problemLine >= 1 && v.problemLine <= scan.lines());
        break;
    case V::Unknown:
        for (const KnownHostsEntry& e : scan.entries())
            FUZZ_CHECK(e.marker == KnownHostsMarker::Revoked && e.blob != blob);
        break;
    }
    for (const KnownHostsEntry& e : scan.entries()) {
        FUZZ_CHECK(e.line >= 1 && e.line <= scan.lines());
        FUZZ_CHECK(e.marker != KnownHostsMarker::CertAuthority);
        FUZZ_CHECK(!e.blob.isEmpty() && !e.type.isEmpty());
        // A key of the file describes itself without failing.
        describeKeyBlob(e.blob).keygenLine();
    }
}

// The lines one by one, each parsed alone: the host's entries are the scan's.
void checkLineByLine(const KnownHostsScan& scan, const QByteArray& host, const QByteArray& file)
{
    if (scan.unreadable())
        return;
    qsizetype count = 0;
    qint64 number = 0;
    for (const QByteArray& line : file.split('\n')) {
        ++number;
        const KnownHostsLine parsed = parseKnownHostsLine(line);
        if (parsed.kind != KnownHostsLine::Kind::Entry ||
            parsed.marker == KnownHostsMarker::CertAuthority ||
            !knownHostsNamesMatch(parsed.hosts, host))
            continue;
        FUZZ_CHECK(count < scan.entries().size());
        const KnownHostsEntry& e = scan.entries()[count++];
        FUZZ_CHECK(e.line == number && e.blob == parsed.blob && e.type == parsed.type);
    }
    FUZZ_CHECK(count == scan.entries().size());
}

// A name the store writes as it is: no blank, comma, pattern or marker character.
bool plainName(const QByteArray& host)
{
    if (host.isEmpty() || host.front() == '|' || host.front() == '#' || host.front() == '@' ||
        host.front() == '!')
        return false;
    for (char c : host) {
        if (c == ' ' || c == '\t' || c == ',' || c == '*' || c == '?' || c == '\n' || c == '\r' ||
            c == '\0')
            return false;
    }
    return true;
}

// The stored key is found again under its plain name and under its hashed one; only a revoked
// key or a broken line of the host stand against it.
void checkStored(const KnownHostsScan& before, const QByteArray& host, const QByteArray& file,
                 const QByteArray& blob, const QByteArray& salt)
{
    const SshHostKey key = describeKeyBlob(blob);
    if (!plainName(host) || key.type.isEmpty() || key.type.contains(' ') ||
        key.type.contains('\t') || key.type.contains('\n') || key.type.contains('\r'))
        return;
    const QByteArray ended = file.isEmpty() || file.endsWith('\n') ? file : file + '\n';
    const KnownHostsScan after = scanOf(host, ended + knownHostsLineFor(host, key.type, blob));
    const V was = before.verdict(blob).kind;
    const V now = after.verdict(blob).kind;
    if (was == V::Revoked || was == V::Unreadable)
        FUZZ_CHECK(now == was);
    else
        FUZZ_CHECK(now == V::Known);
    if (!salt.isEmpty()) {
        const QByteArray hashed =
            "|1|" + salt.toBase64() + '|' +
            QMessageAuthenticationCode::hash(host, salt, QCryptographicHash::Sha1).toBase64();
        FUZZ_CHECK(knownHostsNamesMatch(hashed, host));
    }
}

} // namespace

// The input: the host's name, the offered key's blob, a salt, then the file, NUL-separated.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QList<QByteArray> fields = fuzzFields(fuzzBytes(data, size), 4);
    const QByteArray host = fields.value(0, "[127.0.0.1]:2222");
    const QByteArray blob = QByteArray::fromBase64(fields.value(1));
    const QByteArray salt = fields.value(2);
    const QByteArray file = fields.value(3);
    const KnownHostsScan scan = scanOf(host, file);
    checkVerdict(scan, blob);
    checkLineByLine(scan, host, file);
    checkStored(scan, host, file, blob, salt);
    preferStoredHostKeys("ssh-ed25519,rsa-sha2-512,ecdsa-sha2-nistp256", scan.storedTypes());
    return 0;
}
