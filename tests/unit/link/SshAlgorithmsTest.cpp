// The SshAlgorithms setting in OpenSSH's syntax over OpenSSH's client defaults, against a made-up
// library and against this build's libssh.
#include "link/SshAlgorithms.h"
#include "fetch/StatusTexts.h"
#include "link/SshLibraryWords.h"

#include <libssh/libssh.h>

#include <QSet>
#include <gtest/gtest.h>

namespace {

using K = SshAlgorithmKind;

// A library that has only these, whatever the kind.
SshAlgorithmSupport only(QSet<QByteArray> names)
{
    return [names](SshAlgorithmKind, const QByteArray& name) { return names.contains(name); };
}

const SshAlgorithmSupport small =
    only({"curve25519-sha256", "diffie-hellman-group14-sha256", "diffie-hellman-group14-sha1",
          "ssh-ed25519", "rsa-sha2-256", "ssh-rsa", "aes128-ctr", "aes256-ctr", "aes128-cbc",
          "hmac-sha2-256", "hmac-sha1"});

SshAlgorithmLists lists(QByteArray kex, QByteArray hostKeys, QByteArray ciphers, QByteArray macs)
{
    return {{kex, hostKeys, ciphers, macs}};
}

TEST(SshAlgorithms, TheDefaultsAreOpenSshsInItsOrderWithoutWhatTheLibraryLacks)
{
    EXPECT_EQ(defaultSshAlgorithms(small),
              lists("curve25519-sha256,diffie-hellman-group14-sha256", "ssh-ed25519,rsa-sha2-256",
                    "aes128-ctr,aes256-ctr", "hmac-sha2-256,hmac-sha1"));
}

TEST(SshAlgorithms, EachKindChangesItsOwnListTheOpenSshWay)
{
    struct Row {
        const char* setting;
        SshAlgorithmLists expected;
    };
    const SshAlgorithmLists d = defaultSshAlgorithms(small);
    const auto with = [&](K kind, QByteArray list) {
        SshAlgorithmLists l = d;
        l.of(kind) = list;
        return l;
    };
    const Row rows[] = {
        {"", d},
        {" ; ;", d},
        {"Ciphers=+aes128-cbc", with(K::Ciphers, "aes128-ctr,aes256-ctr,aes128-cbc")},
        {"ciphers = +aes128-cbc", with(K::Ciphers, "aes128-ctr,aes256-ctr,aes128-cbc")},
        {"Ciphers=+aes128-ctr", d}, // already there: stays where it is
        {"Ciphers=-aes128-ctr", with(K::Ciphers, "aes256-ctr")},
        {"Ciphers=-3des-cbc", d}, // never offered: nothing to remove, and no need for support
        {"Ciphers=^aes128-cbc,aes256-ctr", with(K::Ciphers, "aes128-cbc,aes256-ctr,aes128-ctr")},
        {"Ciphers=aes128-cbc", with(K::Ciphers, "aes128-cbc")},
        {"HostKeyAlgorithms=+ssh-rsa", with(K::HostKeys, "ssh-ed25519,rsa-sha2-256,ssh-rsa")},
        {"KexAlgorithms=+diffie-hellman-group14-sha1",
         with(K::Kex,
              "curve25519-sha256,diffie-hellman-group14-sha256,diffie-hellman-group14-sha1")},
        {"MACs=hmac-sha1", with(K::Macs, "hmac-sha1")},
        {"HostKeyAlgorithms=+ssh-rsa;KexAlgorithms=+diffie-hellman-group14-sha1;Ciphers=+aes128-"
         "cbc",
         lists("curve25519-sha256,diffie-hellman-group14-sha256,diffie-hellman-group14-sha1",
               "ssh-ed25519,rsa-sha2-256,ssh-rsa", "aes128-ctr,aes256-ctr,aes128-cbc",
               "hmac-sha2-256,hmac-sha1")},
        // A later part of the same kind goes on from the earlier one.
        {"Ciphers=aes128-cbc;Ciphers=+aes256-ctr", with(K::Ciphers, "aes128-cbc,aes256-ctr")},
    };
    for (const Row& r : rows) {
        const SshAlgorithmsResult result = parseSshAlgorithms(QString::fromUtf8(r.setting), small);
        EXPECT_TRUE(result.ok()) << r.setting << ": " << result.error.toStdString();
        EXPECT_EQ(result.lists, r.expected) << r.setting;
    }
}

TEST(SshAlgorithms, ABadValueSaysWhatIsWrong)
{
    struct Row {
        const char* setting;
        QString error;
    };
    const QString unknownKind = QString::fromUtf8(Texts::sshAlgorithmKindUnknown);
    const QString unsupported = QString::fromUtf8(Texts::sshAlgorithmUnsupported);
    const Row rows[] = {
        {"Cipher=+aes128-cbc", unknownKind.arg("Cipher")},
        {"aes128-cbc", unknownKind.arg("aes128-cbc")},
        {"=aes128-cbc", unknownKind.arg("=aes128-cbc")},
        {"Ciphers=+nonsense-cipher", unsupported.arg("Ciphers", "nonsense-cipher")},
        {"Ciphers=+aes128-cbc;MACs=+hmac-md5", unsupported.arg("MACs", "hmac-md5")},
        {"Ciphers=", QString::fromUtf8(Texts::sshAlgorithmsEmpty).arg("Ciphers")},
        {"Ciphers=+", QString::fromUtf8(Texts::sshAlgorithmsEmpty).arg("Ciphers")},
        {"Ciphers=-aes128-ctr,aes256-ctr",
         QString::fromUtf8(Texts::sshAlgorithmsNoneLeft).arg("Ciphers")},
    };
    for (const Row& r : rows) {
        const SshAlgorithmsResult result = parseSshAlgorithms(QString::fromUtf8(r.setting), small);
        EXPECT_EQ(result.error, r.error) << r.setting;
    }
}

// This build's libssh: OpenSSH's defaults come with hmac-sha1 and its -etm form, the old
// algorithms routers still use can be added, and hmac-md5 cannot.
TEST(SshAlgorithms, ThisLibsshHasTheDefaultsAndTheOldAlgorithmsButNotHmacMd5)
{
    const SshAlgorithmSupport libssh = libsshSupport();
    const SshAlgorithmLists d = defaultSshAlgorithms(libssh);
    EXPECT_TRUE(d.of(K::Macs).contains("hmac-sha1-etm@openssh.com"));
    EXPECT_TRUE(d.of(K::Macs).split(',').contains("hmac-sha1"));
    EXPECT_TRUE(d.of(K::Kex).startsWith("curve25519-sha256,"));
    EXPECT_FALSE(d.of(K::Kex).contains("sha1"));
    EXPECT_FALSE(d.of(K::HostKeys).split(',').contains("ssh-rsa"));
    EXPECT_FALSE(d.of(K::Ciphers).contains("cbc"));
    for (const QByteArray& list : d.lists)
        EXPECT_FALSE(list.isEmpty());
    const char* old[] = {"HostKeyAlgorithms=+ssh-rsa",
                         "KexAlgorithms=+diffie-hellman-group1-sha1",
                         "KexAlgorithms=+diffie-hellman-group14-sha1",
                         "KexAlgorithms=+diffie-hellman-group-exchange-sha1",
                         "Ciphers=+aes128-cbc",
                         "Ciphers=+aes256-cbc",
                         "Ciphers=+3des-cbc"};
    for (const char* setting : old) {
        const SshAlgorithmsResult result = parseSshAlgorithms(QString::fromUtf8(setting), libssh);
        EXPECT_TRUE(result.ok()) << setting << ": " << result.error.toStdString();
    }
    EXPECT_EQ(parseSshAlgorithms("MACs=+hmac-md5", libssh).error,
              QString::fromUtf8(Texts::sshAlgorithmUnsupported).arg("MACs", "hmac-md5"));
}

TEST(SshAlgorithms, TheListsGoOntoTheSessionAndARefusedOneSaysWhich)
{
    ssh_session session = ssh_new();
    ASSERT_NE(session, nullptr);
    QString error;
    const SshAlgorithmsResult result =
        parseSshAlgorithms("Ciphers=+aes128-cbc;MACs=hmac-sha1", libsshSupport());
    ASSERT_TRUE(result.ok());
    EXPECT_TRUE(applySshAlgorithms(session, result.lists, error)) << error.toStdString();
    SshAlgorithmLists bad = result.lists;
    bad.of(K::Macs) = "hmac-md5";
    EXPECT_FALSE(applySshAlgorithms(session, bad, error));
    EXPECT_TRUE(error.startsWith("MACs: ")) << error.toStdString();
    ssh_free(session);
}

} // namespace

namespace {

// libssh's own words after a key exchange without anything in common, as sshd gave them.
TEST(SshAlgorithms, NothingInCommonShowsTheOfferAndTheWayToAllowIt)
{
    struct Row {
        QString error;
        QString text;
    };
    const QString offer = QString::fromUtf8(Texts::sshServerOffer);
    const QString toAdd = QString::fromUtf8(Texts::sshAlgorithmToAdd);
    const Row rows[] = {
        {"kex error : no match for method kex algos: server "
         "[diffie-hellman-group14-sha1,kex-strict-s-v00@openssh.com], client [curve25519-sha256]",
         offer.arg(Texts::sshKindKex, "diffie-hellman-group14-sha1") + "\r\n" +
             toAdd.arg("diffie-hellman-group14-sha1", "KexAlgorithms")},
        {"kex error : no match for method encryption client->server: server "
         "[aes128-cbc,nonsense-cbc], client [aes128-ctr]",
         offer.arg(Texts::sshKindCiphers, "aes128-cbc,nonsense-cbc") + "\r\n" +
             toAdd.arg("aes128-cbc", "Ciphers")},
        {"kex error : no match for method server host key algo: server [ssh-rsa], client "
         "[ssh-ed25519]",
         offer.arg(Texts::sshKindHostKeys, "ssh-rsa") + "\r\n" +
             toAdd.arg("ssh-rsa", "HostKeyAlgorithms")},
        {"kex error : no match for method mac algo server->client: server [hmac-md5], client "
         "[hmac-sha1]",
         offer.arg(Texts::sshKindMacs, "hmac-md5") + "\r\n" +
             QString::fromUtf8(Texts::sshAlgorithmNotInLibssh).arg("hmac-md5")},
        {"kex error : no match for method compression algo client->server: server [zlib], "
         "client [none]",
         {}},
        {"Socket error: disconnected", {}},
    };
    for (const Row& r : rows)
        EXPECT_EQ(noCommonAlgorithmText(r.error, small), r.text) << r.error.toStdString();
}

} // namespace

namespace {

SshServerOffer offerOf(QByteArray kex, QByteArray hostKeys, QByteArray ciphers, QByteArray macs)
{
    SshServerOffer offer;
    offer.lists = {kex, hostKeys, ciphers, ciphers, macs, macs, "none", "none", "", ""};
    offer.complete = true;
    return offer;
}

// The server's whole offer names every kind it has nothing in common with us of, at once, and the
// one setting that allows them all; a MAC counts only where the cipher brings none of its own.
TEST(SshAlgorithms, TheWholeOfferNamesEveryKindMissingAndOneSettingForThem)
{
    struct Row {
        SshServerOffer offer;
        QString allow;
        QStringList unsupported;
        int lines;
    };
    const SshAlgorithmLists ours = defaultSshAlgorithms(small);
    const Row rows[] = {
        {offerOf("diffie-hellman-group14-sha1,kex-strict-s-v00@openssh.com", "ssh-rsa",
                 "aes128-cbc,3des-cbc", "hmac-sha1"),
         "KexAlgorithms=+diffie-hellman-group14-sha1;HostKeyAlgorithms=+ssh-rsa;"
         "Ciphers=+aes128-cbc",
         {},
         6},
        {offerOf("curve25519-sha256", "ssh-ed25519", "aes128-ctr", "hmac-md5"),
         "",
         {"hmac-md5"},
         2},
        {offerOf("curve25519-sha256", "ssh-ed25519", "aes128-ctr", "hmac-sha1"), "", {}, 0},
    };
    for (const Row& r : rows) {
        const SshMissingAlgorithms missing = missingSshAlgorithms(r.offer, ours, small);
        EXPECT_EQ(missing.allowSetting, r.allow) << r.offer.lists[0].constData();
        EXPECT_EQ(missing.unsupported, r.unsupported);
        EXPECT_EQ(missing.traceLines.size(), r.lines) << missing.traceLines.join('|').toStdString();
    }
}

// With a library that has the authenticating cipher, a MAC the server lacks is never asked for.
TEST(SshAlgorithms, ACipherWithItsOwnMacNeedsNoMac)
{
    const SshAlgorithmSupport gcm =
        only({"curve25519-sha256", "ssh-ed25519", "aes256-gcm@openssh.com", "hmac-sha2-256"});
    const SshMissingAlgorithms missing = missingSshAlgorithms(
        offerOf("curve25519-sha256", "ssh-ed25519", "aes256-gcm@openssh.com", "hmac-md5"),
        defaultSshAlgorithms(gcm), gcm);
    EXPECT_TRUE(missing.isEmpty()) << missing.traceLines.join('|').toStdString();
}

TEST(SshAlgorithms, MorePartsFollowTheSettingAsItStands)
{
    EXPECT_EQ(withSshAlgorithms("", "Ciphers=+aes128-cbc"), "Ciphers=+aes128-cbc");
    EXPECT_EQ(withSshAlgorithms(" MACs=+hmac-sha1 ", "Ciphers=+aes128-cbc"),
              "MACs=+hmac-sha1;Ciphers=+aes128-cbc");
    EXPECT_EQ(withSshAlgorithms("MACs=+hmac-sha1;", "Ciphers=+aes128-cbc"),
              "MACs=+hmac-sha1;Ciphers=+aes128-cbc");
}

// libssh's first word on a failure is the reason; the socket's end that follows it is not.
TEST(SshLibraryWords, TheCauseIsTheFirstErrorThatIsNoSocketEnd)
{
    EXPECT_EQ(SshLibraryWords().cause("fallback"), "fallback");
    EXPECT_TRUE(SshLibraryWords::isConnectionEnd("Socket error: Success"));
    EXPECT_TRUE(SshLibraryWords::isConnectionEnd("Socket error: disconnected"));
    EXPECT_FALSE(SshLibraryWords::isConnectionEnd("kex error : no match for method kex algos"));
}

// The errors and the offer of a real session, heard through libssh's log: an option it refuses is
// one of its errors, said as it set it, and the level and callback before come back.
TEST(SshLibraryWords, HearsTheErrorsSetOnItsSessionOnly)
{
    ssh_session session = ssh_new();
    ssh_session other = ssh_new();
    ASSERT_TRUE(session && other);
    SshLibraryWords words;
    words.setSession(session);
    const int before = ssh_get_log_level();
    {
        const SshLibraryWords::Listening listening(words, true);
        EXPECT_NE(ssh_options_set(session, SSH_OPTIONS_CIPHERS_C_S, "no-such-cipher"), SSH_OK);
        EXPECT_NE(ssh_options_set(other, SSH_OPTIONS_CIPHERS_C_S, "other-cipher"), SSH_OK);
    }
    EXPECT_EQ(ssh_get_log_level(), before);
    ASSERT_EQ(words.errors().size(), 1) << words.errors().join('|').toStdString();
    EXPECT_EQ(words.errors().first(), QString::fromUtf8(ssh_get_error(session)));
    EXPECT_EQ(words.cause("fallback"), words.errors().first());
    EXPECT_FALSE(words.serverOffer().complete);
    words.clear();
    ssh_free(other);
    ssh_free(session);
}

} // namespace
