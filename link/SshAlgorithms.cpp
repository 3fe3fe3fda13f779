// OpenSSH's client defaults and its +, - and ^ list syntax, checked against what libssh can use.
#include "link/SshAlgorithms.h"

#include "fetch/StatusTexts.h"
#include "link/SshLibraryWords.h"

#include <libssh/libssh.h>

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <iterator>

namespace {

struct KindRow {
    SshAlgorithmKind kind;
    const char* keyword;
    const char* defaults;
};

// OpenSSH 9.2's ssh_config defaults. libssh 0.10 lacks sntrup761, umac and the security-key
// certificates: the support filters them out, so a later libssh gets them without a change here.
const KindRow kinds[] = {
    {SshAlgorithmKind::Kex, "KexAlgorithms",
     "sntrup761x25519-sha512@openssh.com,curve25519-sha256,curve25519-sha256@libssh.org,"
     "ecdh-sha2-nistp256,ecdh-sha2-nistp384,ecdh-sha2-nistp521,"
     "diffie-hellman-group-exchange-sha256,diffie-hellman-group16-sha512,"
     "diffie-hellman-group18-sha512,diffie-hellman-group14-sha256"},
    {SshAlgorithmKind::HostKeys, "HostKeyAlgorithms",
     "ssh-ed25519-cert-v01@openssh.com,ecdsa-sha2-nistp256-cert-v01@openssh.com,"
     "ecdsa-sha2-nistp384-cert-v01@openssh.com,ecdsa-sha2-nistp521-cert-v01@openssh.com,"
     "sk-ssh-ed25519-cert-v01@openssh.com,sk-ecdsa-sha2-nistp256-cert-v01@openssh.com,"
     "rsa-sha2-512-cert-v01@openssh.com,rsa-sha2-256-cert-v01@openssh.com,ssh-ed25519,"
     "ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521,sk-ssh-ed25519@openssh.com,"
     "sk-ecdsa-sha2-nistp256@openssh.com,rsa-sha2-512,rsa-sha2-256"},
    {SshAlgorithmKind::Ciphers, "Ciphers",
     "chacha20-poly1305@openssh.com,aes128-ctr,aes192-ctr,aes256-ctr,aes128-gcm@openssh.com,"
     "aes256-gcm@openssh.com"},
    {SshAlgorithmKind::Macs, "MACs",
     "umac-64-etm@openssh.com,umac-128-etm@openssh.com,hmac-sha2-256-etm@openssh.com,"
     "hmac-sha2-512-etm@openssh.com,hmac-sha1-etm@openssh.com,umac-64@openssh.com,"
     "umac-128@openssh.com,hmac-sha2-256,hmac-sha2-512,hmac-sha1"},
};

// Both directions take the same list: a router's offer is the same both ways.
QList<ssh_options_e> optionsOf(SshAlgorithmKind kind)
{
    switch (kind) {
    case SshAlgorithmKind::Kex:
        return {SSH_OPTIONS_KEY_EXCHANGE};
    case SshAlgorithmKind::HostKeys:
        return {SSH_OPTIONS_HOSTKEYS};
    case SshAlgorithmKind::Ciphers:
        return {SSH_OPTIONS_CIPHERS_C_S, SSH_OPTIONS_CIPHERS_S_C};
    case SshAlgorithmKind::Macs:
        return {SSH_OPTIONS_HMAC_C_S, SSH_OPTIONS_HMAC_S_C};
    }
    return {};
}

QList<QByteArray> namesOf(const QByteArray& list)
{
    QList<QByteArray> names;
    for (const QByteArray& name : list.split(',')) {
        if (!name.trimmed().isEmpty())
            names << name.trimmed();
    }
    return names;
}

QList<QByteArray> supportedDefaults(const KindRow& row, const SshAlgorithmSupport& supported)
{
    QList<QByteArray> names = namesOf(row.defaults);
    names.removeIf([&](const QByteArray& name) { return !supported(row.kind, name); });
    return names;
}

// One "Kind=list" part over the lists so far; the error in the user's words.
QString applyPart(const QString& part, SshAlgorithmLists& lists,
                  const SshAlgorithmSupport& supported)
{
    const qsizetype equals = part.indexOf(u'=');
    const QString keyword = part.left(equals).trimmed();
    const KindRow* row = nullptr;
    for (const KindRow& r : kinds) {
        if (keyword.compare(QLatin1String(r.keyword), Qt::CaseInsensitive) == 0)
            row = &r;
    }
    if (equals < 0 || row == nullptr)
        return QString::fromUtf8(Texts::sshAlgorithmKindUnknown)
            .arg(keyword.isEmpty() ? part.trimmed() : keyword);
    QByteArray value = part.mid(equals + 1).trimmed().toLatin1();
    const char mode = value.isEmpty() ? '\0' : value.front();
    if (mode == '+' || mode == '-' || mode == '^')
        value.remove(0, 1);
    const QList<QByteArray> names = namesOf(value);
    if (names.isEmpty())
        return QString::fromUtf8(Texts::sshAlgorithmsEmpty).arg(QLatin1String(row->keyword));
    for (const QByteArray& name : names) {
        // Removing needs no support: what libssh lacks is never offered anyway.
        if (mode != '-' && !supported(row->kind, name))
            return QString::fromUtf8(Texts::sshAlgorithmUnsupported)
                .arg(QLatin1String(row->keyword), QString::fromLatin1(name));
    }
    QList<QByteArray> current = namesOf(lists.of(row->kind));
    if (mode == '+') {
        for (const QByteArray& name : names) {
            if (!current.contains(name))
                current << name;
        }
    } else if (mode == '-') {
        current.removeIf([&](const QByteArray& name) { return names.contains(name); });
    } else if (mode == '^') {
        current.removeIf([&](const QByteArray& name) { return names.contains(name); });
        current = names + current;
    } else {
        current = names;
    }
    if (current.isEmpty())
        return QString::fromUtf8(Texts::sshAlgorithmsNoneLeft).arg(QLatin1String(row->keyword));
    lists.of(row->kind) = current.join(',');
    return {};
}

// libssh's names of the negotiated methods; compression and languages are never ours to change.
const KindRow* rowOfMethod(const QString& method, const char*& words)
{
    const std::pair<const char*, const char*> prefixes[] = {
        {"kex algos", Texts::sshKindKex},
        {"server host key algo", Texts::sshKindHostKeys},
        {"encryption", Texts::sshKindCiphers},
        {"mac algo", Texts::sshKindMacs}};
    for (size_t i = 0; i < std::size(prefixes); ++i) {
        if (method.startsWith(QLatin1String(prefixes[i].first))) {
            words = prefixes[i].second;
            return &kinds[i];
        }
    }
    return nullptr;
}

const char* wordsOf(SshAlgorithmKind kind)
{
    static constexpr const char* words[] = {Texts::sshKindKex, Texts::sshKindHostKeys,
                                            Texts::sshKindCiphers, Texts::sshKindMacs};
    return words[size_t(kind)];
}

// The markers of protocol extensions ride in the key exchange list but are no algorithms.
QList<QByteArray> offeredNames(const QByteArray& list)
{
    QList<QByteArray> names = namesOf(list);
    names.removeIf([](const QByteArray& name) {
        return name.startsWith("kex-strict-") || name.startsWith("ext-info-");
    });
    return names;
}

// One kind the server has nothing in common with us of: its offer, and what is missing.
void addMissing(SshMissingAlgorithms& missing, const KindRow& row, const QList<QByteArray>& offer,
                const SshAlgorithmSupport& supported)
{
    QList<QByteArray> usable = offer;
    usable.removeIf([&](const QByteArray& name) { return !supported(row.kind, name); });
    const QString shownOffer = QString::fromLatin1(offer.join(','));
    missing.traceLines << QString::fromUtf8(Texts::sshServerOffer)
                              .arg(QString::fromUtf8(wordsOf(row.kind)), shownOffer);
    if (usable.isEmpty()) {
        missing.traceLines << QString::fromUtf8(Texts::sshAlgorithmNotInLibssh).arg(shownOffer);
        for (const QByteArray& name : offer)
            missing.unsupported << QString::fromLatin1(name);
        return;
    }
    const QString names = QString::fromLatin1(usable.join(','));
    missing.traceLines
        << QString::fromUtf8(Texts::sshAlgorithmToAdd).arg(names, QLatin1String(row.keyword));
    missing.allowSetting =
        withSshAlgorithms(missing.allowSetting, QLatin1String(row.keyword) + "=+" + names);
}

// The first of ours the server has (libssh picks in our order), else the first it can use.
QByteArray chosen(const QList<QByteArray>& ours, const QList<QByteArray>& offer,
                  const SshAlgorithmKind kind, const SshAlgorithmSupport& supported)
{
    for (const QByteArray& name : ours) {
        if (offer.contains(name))
            return name;
    }
    for (const QByteArray& name : offer) {
        if (supported(kind, name))
            return name;
    }
    return {};
}

// A cipher that authenticates by itself takes no MAC: libssh looks at no MAC list then.
bool bringsItsOwnMac(const QByteArray& cipher)
{
    return cipher.startsWith("chacha20-poly1305") || cipher.endsWith("-gcm@openssh.com");
}

} // namespace

SshMissingAlgorithms missingSshAlgorithms(const QString& libsshError,
                                          const SshAlgorithmSupport& supported)
{
    static const QRegularExpression pattern(
        QStringLiteral("no match for method (.+?): server \\[(.*?)\\], client \\[(.*?)\\]"));
    const QRegularExpressionMatch match = pattern.match(libsshError);
    const char* words = nullptr;
    const KindRow* row = match.hasMatch() ? rowOfMethod(match.captured(1), words) : nullptr;
    SshMissingAlgorithms missing;
    if (row != nullptr)
        addMissing(missing, *row, offeredNames(match.captured(2).toLatin1()), supported);
    return missing;
}

SshMissingAlgorithms missingSshAlgorithms(const SshServerOffer& offer,
                                          const SshAlgorithmLists& ours,
                                          const SshAlgorithmSupport& supported)
{
    // The offer's lists: the kind's one, or its two directions.
    const std::pair<int, int> listsOf[] = {{0, 0}, {1, 1}, {2, 3}, {4, 5}};
    SshMissingAlgorithms missing;
    for (const KindRow& row : kinds) {
        const auto [first, second] = listsOf[size_t(row.kind)];
        const QList<QByteArray> mine = namesOf(ours.of(row.kind));
        QList<QByteArray> offered;
        bool lacking = false;
        for (int i : {first, second}) {
            const QList<QByteArray> theirs = offeredNames(offer.lists[size_t(i)]);
            if (row.kind == SshAlgorithmKind::Macs) {
                const QList<QByteArray> ciphers = offeredNames(offer.lists[size_t(i - 2)]);
                const QList<QByteArray> myCiphers = namesOf(ours.of(SshAlgorithmKind::Ciphers));
                if (bringsItsOwnMac(
                        chosen(myCiphers, ciphers, SshAlgorithmKind::Ciphers, supported)))
                    continue;
            }
            lacking = lacking || std::none_of(theirs.begin(), theirs.end(),
                                              [&](auto& name) { return mine.contains(name); });
            for (const QByteArray& name : theirs) {
                if (!offered.contains(name))
                    offered << name;
            }
        }
        if (lacking && !offered.isEmpty())
            addMissing(missing, row, offered, supported);
    }
    return missing;
}

QString noCommonAlgorithmText(const QString& libsshError, const SshAlgorithmSupport& supported)
{
    return missingSshAlgorithms(libsshError, supported).traceLines.join(QStringLiteral("\r\n"));
}

QString withSshAlgorithms(const QString& setting, const QString& more)
{
    const QString kept = setting.trimmed();
    if (kept.isEmpty())
        return more;
    return kept.endsWith(u';') ? kept + more : kept + u';' + more;
}

SshAlgorithmSupport libsshSupport()
{
    return [](SshAlgorithmKind kind, const QByteArray& name) {
        // libssh refuses a list with no name it knows: one name alone says whether it knows it.
        ssh_session scratch = ssh_new();
        if (scratch == nullptr)
            return false;
        bool known = true;
        for (ssh_options_e option : optionsOf(kind))
            known = known && ssh_options_set(scratch, option, name.constData()) == SSH_OK;
        ssh_free(scratch);
        return known;
    };
}

SshAlgorithmLists defaultSshAlgorithms(const SshAlgorithmSupport& supported)
{
    SshAlgorithmLists lists;
    for (const KindRow& row : kinds)
        lists.of(row.kind) = supportedDefaults(row, supported).join(',');
    return lists;
}

SshAlgorithmsResult parseSshAlgorithms(const QString& setting, const SshAlgorithmSupport& supported)
{
    SshAlgorithmsResult result{defaultSshAlgorithms(supported), {}};
    for (const QString& part : setting.split(u';')) {
        if (part.trimmed().isEmpty())
            continue;
        result.error = applyPart(part, result.lists, supported);
        if (!result.error.isEmpty())
            return result;
    }
    return result;
}

bool applySshAlgorithms(ssh_session_struct* session, const SshAlgorithmLists& lists, QString& error)
{
    for (const KindRow& row : kinds) {
        for (ssh_options_e option : optionsOf(row.kind)) {
            if (ssh_options_set(session, option, lists.of(row.kind).constData()) != SSH_OK) {
                error = QStringLiteral("%1: %2").arg(QLatin1String(row.keyword),
                                                     QString::fromUtf8(ssh_get_error(session)));
                return false;
            }
        }
    }
    return true;
}
