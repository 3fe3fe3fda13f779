// known_hosts lines, host patterns and hashed names, and what a file says of one host's key.
#include "link/KnownHosts.h"

#include <QIODevice>
#include <QMessageAuthenticationCode>

#include <algorithm>
#include <optional>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// The fields of a line, one after the other; an empty view once there are no more.
class Fields {
public:
    explicit Fields(QByteArrayView line) : line_(line) {}
    QByteArrayView next()
    {
        while (at_ < line_.size() && isBlank(line_[at_]))
            ++at_;
        const qsizetype from = at_;
        while (at_ < line_.size() && !isBlank(line_[at_]))
            ++at_;
        return line_.sliced(from, at_ - from);
    }

private:
    QByteArrayView line_;
    qsizetype at_ = 0;
};

// What a line says before its key is decoded: whose it is can be told without that.
struct Split {
    bool blank = true;
    QByteArrayView marker, hosts, type, key;
};

Split splitLine(QByteArrayView line)
{
    // A file edited on Windows ends its lines in CR LF.
    while (!line.isEmpty() && (line.back() == '\r' || line.back() == '\n'))
        line.chop(1);
    Fields fields(line);
    Split split;
    QByteArrayView first = fields.next();
    if (first.isEmpty() || first.front() == '#')
        return split;
    split.blank = false;
    if (first.front() == '@') {
        split.marker = first;
        first = fields.next();
    }
    split.hosts = first;
    split.type = fields.next();
    split.key = fields.next();
    return split;
}

std::optional<QByteArray> strictBase64(QByteArrayView text)
{
    if (text.isEmpty())
        return std::nullopt;
    auto decoded =
        QByteArray::fromBase64Encoding(text.toByteArray(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return std::move(decoded.decoded);
}

// RFC 4253 6.6: a public key blob starts with its type as an SSH string.
QByteArray blobType(const QByteArray& blob)
{
    if (blob.size() < 4)
        return {};
    const auto* p = reinterpret_cast<const uchar*>(blob.constData());
    const quint32 length = quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3];
    if (quint64(blob.size() - 4) < length)
        return {};
    return blob.sliced(4, qsizetype(length));
}

KnownHostsLine finish(const Split& split)
{
    KnownHostsLine parsed;
    if (split.blank)
        return parsed;
    parsed.kind = KnownHostsLine::Kind::Broken;
    parsed.hosts = split.hosts.toByteArray();
    if (split.marker == "@cert-authority")
        parsed.marker = KnownHostsMarker::CertAuthority;
    else if (split.marker == "@revoked")
        parsed.marker = KnownHostsMarker::Revoked;
    else if (!split.marker.isEmpty()) {
        parsed.problem = QStringLiteral("不明な印 ") + QString::fromLatin1(split.marker);
        return parsed;
    }
    if (split.hosts.isEmpty() || split.type.isEmpty() || split.key.isEmpty()) {
        parsed.problem = QStringLiteral("欄が足りません");
        return parsed;
    }
    parsed.type = split.type.toByteArray();
    std::optional<QByteArray> blob = strictBase64(split.key);
    if (!blob) {
        parsed.problem = QStringLiteral("鍵のbase64が正しくありません");
        return parsed;
    }
    if (blobType(*blob) != parsed.type) {
        parsed.problem = QStringLiteral("鍵の種類が鍵の中身と合いません");
        return parsed;
    }
    parsed.blob = std::move(*blob);
    parsed.kind = KnownHostsLine::Kind::Entry;
    return parsed;
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// * any run of characters, ? any one, the rest compared without case. The last * is gone back
// to on a mismatch, which is enough for a pattern of plain stars: no input takes longer than the
// product of the two lengths.
bool globMatch(QByteArrayView text, QByteArrayView pattern)
{
    qsizetype t = 0, p = 0, star = -1, starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            starText = t;
        } else if (p < pattern.size() &&
                   (pattern[p] == '?' || lower(pattern[p]) == lower(text[t]))) {
            ++p;
            ++t;
        } else if (star >= 0) {
            p = star + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

// "|1|" salt "|" hash: one name only, never a list.
bool hashedNameMatches(QByteArrayView field, QByteArrayView host)
{
    if (!field.startsWith("|1|"))
        return false;
    const QByteArrayView rest = field.sliced(3);
    const qsizetype bar = rest.indexOf('|');
    if (bar < 0)
        return false;
    const std::optional<QByteArray> salt = strictBase64(rest.first(bar));
    const std::optional<QByteArray> hash = strictBase64(rest.sliced(bar + 1));
    if (!salt || !hash || hash->size() != 20)
        return false;
    QMessageAuthenticationCode mac(QCryptographicHash::Sha1, *salt);
    mac.addData(host.data(), host.size());
    return mac.result() == *hash;
}

// ECDSA keys of every curve are one kind: a router that moved from one to another changed key.
QByteArrayView keyKind(QByteArrayView type)
{
    return type.startsWith("ecdsa-sha2-") ? QByteArrayView("ecdsa") : type;
}

bool safeInShell(QChar c)
{
    return c.isLetterOrNumber() || QStringLiteral("/._-+,:@%=").contains(c);
}

QString quoted(const QString& text, CommandShell shell)
{
    if (shell == CommandShell::Windows)
        return u'"' + text + u'"'; // a Windows name holds no quote
    QString escaped = text;
    escaped.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + escaped + u'\'';
}

} // namespace

KnownHostsLine parseKnownHostsLine(QByteArrayView line)
{
    return finish(splitLine(line));
}

bool knownHostsNamesMatch(QByteArrayView hosts, QByteArrayView host)
{
    if (hosts.startsWith('|'))
        return hashedNameMatches(hosts, host);
    bool matched = false;
    qsizetype from = 0;
    while (from <= hosts.size()) {
        qsizetype comma = hosts.indexOf(',', from);
        if (comma < 0)
            comma = hosts.size();
        QByteArrayView pattern = hosts.sliced(from, comma - from);
        const bool negated = pattern.startsWith('!');
        if (negated)
            pattern = pattern.sliced(1);
        if (!pattern.isEmpty() && globMatch(host, pattern)) {
            if (negated)
                return false;
            matched = true;
        }
        from = comma + 1;
    }
    return matched;
}

void KnownHostsScan::addLine(QByteArrayView line)
{
    ++lines_;
    if (unreadable())
        return;
    const Split split = splitLine(line);
    // Only the host's lines are decoded: another host's line, whatever is wrong with it, is
    // none of this connection's business.
    if (split.blank || split.hosts.isEmpty() || !knownHostsNamesMatch(split.hosts, host_) ||
        split.marker == "@cert-authority")
        return;
    KnownHostsLine parsed = finish(split);
    if (parsed.kind != KnownHostsLine::Kind::Entry) {
        // Perhaps the very line that revokes the key: nothing is told from this file.
        problem_ = parsed.problem;
        problemLine_ = lines_;
        return;
    }
    entries_.append({lines_, parsed.marker, std::move(parsed.type), std::move(parsed.blob)});
}

bool KnownHostsScan::read(QIODevice& device)
{
    while (!unreadable()) {
        const QByteArray line = device.readLine();
        if (line.isEmpty()) {
            if (!device.atEnd())
                setUnreadable(device.errorString());
            break;
        }
        addLine(line);
    }
    return !unreadable();
}

void KnownHostsScan::setUnreadable(const QString& problem)
{
    problem_ = problem.isEmpty() ? QStringLiteral("読み込めません") : problem;
    problemLine_ = 0;
}

QList<QByteArray> KnownHostsScan::storedTypes() const
{
    QList<QByteArray> types;
    for (const KnownHostsEntry& entry : entries_) {
        if (entry.marker == KnownHostsMarker::None && !types.contains(entry.type))
            types.append(entry.type);
    }
    return types;
}

KnownHostsVerdict KnownHostsScan::verdict(const QByteArray& blob) const
{
    using Kind = KnownHostsVerdict::Kind;
    KnownHostsVerdict verdict;
    if (unreadable()) {
        verdict.kind = Kind::Unreadable;
        verdict.problem = problem_;
        verdict.problemLine = problemLine_;
        return verdict;
    }
    // A revoked key stays revoked whatever other line holds it too.
    for (const KnownHostsEntry& entry : entries_) {
        if (entry.marker == KnownHostsMarker::Revoked && entry.blob == blob)
            return {Kind::Revoked, entry, {}, 0};
    }
    const KnownHostsEntry* other = nullptr;
    const QByteArray type = blobType(blob);
    for (const KnownHostsEntry& entry : entries_) {
        if (entry.marker != KnownHostsMarker::None)
            continue;
        if (entry.blob == blob)
            return {Kind::Known, entry, {}, 0};
        if (!other ||
            (keyKind(entry.type) == keyKind(type) && keyKind(other->type) != keyKind(type)))
            other = &entry;
    }
    if (other)
        return {Kind::Changed, *other, {}, 0};
    return verdict;
}

QByteArray hostKeyTypeOf(QByteArrayView algorithm)
{
    QByteArrayView type = algorithm;
    if (type.endsWith("-cert-v01@openssh.com"))
        type.chop(qsizetype(sizeof "-cert-v01@openssh.com") - 1);
    if (type == "rsa-sha2-256" || type == "rsa-sha2-512")
        return "ssh-rsa";
    return type.toByteArray();
}

QByteArray preferStoredHostKeys(const QByteArray& algorithms, const QList<QByteArray>& stored)
{
    if (stored.isEmpty())
        return algorithms;
    QList<QByteArray> first, rest;
    for (const QByteArray& algorithm : algorithms.split(',')) {
        if (stored.contains(hostKeyTypeOf(algorithm)))
            first.append(algorithm);
        else
            rest.append(algorithm);
    }
    return (first + rest).join(',');
}

QByteArray knownHostsLineFor(const QByteArray& host, const QByteArray& type, const QByteArray& blob)
{
    return host + ' ' + type + ' ' + blob.toBase64() + '\n';
}

QString removeHostCommand(const QByteArray& host, const QString& file, CommandShell shell)
{
    const bool plain = shell == CommandShell::Posix &&
                       std::all_of(file.begin(), file.end(), safeInShell) && !file.isEmpty();
    return QStringLiteral("ssh-keygen -R ") + quoted(QString::fromLatin1(host), shell) +
           QStringLiteral(" -f ") + (plain ? file : quoted(file, shell));
}
