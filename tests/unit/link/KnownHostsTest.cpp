// known_hosts read as OpenSSH reads it: names, ports, lists, hashed names, patterns, markers,
// broken lines of this host and of others, and keys stored without breaking another line.
#include "link/KnownHosts.h"
#include "link/KnownHostsFile.h"
#include "link/SshHostKey.h"

#include <QBuffer>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "TestSupport.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

QByteArray sshString(const QByteArray& bytes)
{
    const quint32 n = quint32(bytes.size());
    QByteArray out;
    out.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    return out + bytes;
}

// An ed25519 key blob whose 32 key bytes are all seed.
QByteArray ed25519(char seed)
{
    return sshString("ssh-ed25519") + sshString(QByteArray(32, seed));
}

// An RSA key blob with e = 65537 and a 2048-bit n.
QByteArray rsa(char seed)
{
    QByteArray n(257, seed);
    n[0] = 0;
    n[1] = char(0x80 | seed);
    return sshString("ssh-rsa") + sshString(QByteArray("\x01\x00\x01", 3)) + sshString(n);
}

QByteArray b64(const QByteArray& blob)
{
    return blob.toBase64();
}

const QByteArray host = "[127.0.0.1]:2222";
const QByteArray offered = ed25519('A');
const QByteArray mine = host + " ssh-ed25519 " + b64(offered);

QByteArray hashed(const QByteArray& name, const QByteArray& salt)
{
    return "|1|" + salt.toBase64() + '|' +
           QMessageAuthenticationCode::hash(name, salt, QCryptographicHash::Sha1).toBase64();
}

KnownHostsVerdict verdictOf(const QByteArray& file, const QByteArray& key = offered)
{
    QBuffer buffer;
    buffer.setData(file);
    buffer.open(QIODevice::ReadOnly);
    KnownHostsScan scan(host);
    EXPECT_TRUE(scan.read(buffer) || scan.unreadable());
    return scan.verdict(key);
}

using V = KnownHostsVerdict::Kind;

TEST(KnownHosts, EachFileSaysWhatItKnowsOfTheOfferedKey)
{
    struct Row {
        const char* name;
        QByteArray file;
        V kind;
        qint64 line; // the entry's, or the broken line's
    };
    const QByteArray other = host + " ssh-ed25519 " + b64(ed25519('B'));
    const QByteArray garbage = "10.0.0.9 ssh-ed25519 !!!not-base64!!!";
    const Row rows[] = {
        {"the line", mine + "\n", V::Known, 1},
        {"none", "", V::Unknown, 0},
        {"comments and blanks", "# x\n\n   \n" + mine + "\n", V::Known, 4},
        {"port 22's name is not this port's", "127.0.0.1 ssh-ed25519 " + b64(offered) + "\n",
         V::Unknown, 0},
        {"another port", "[127.0.0.1]:2223 ssh-ed25519 " + b64(offered) + "\n", V::Unknown, 0},
        {"in a list", "a.example,[127.0.0.1]:2222,10.0.0.1 ssh-ed25519 " + b64(offered) + "\n",
         V::Known, 1},
        {"hashed", hashed(host, "saltsaltsaltsaltsalt") + " ssh-ed25519 " + b64(offered) + "\n",
         V::Known, 1},
        {"hashed for another",
         hashed("[127.0.0.1]:22", "saltsaltsaltsaltsalt") + " ssh-ed25519 " + b64(offered) + "\n",
         V::Unknown, 0},
        {"a pattern", "[127.0.0.?]:22* ssh-ed25519 " + b64(offered) + "\n", V::Known, 1},
        {"negated", "[127.0.0.1]:*,![127.0.0.1]:2222 ssh-ed25519 " + b64(offered) + "\n",
         V::Unknown, 0},
        {"tabs, CR LF and a comment", host + "\tssh-ed25519\t" + b64(offered) + " me@pc\r\n",
         V::Known, 1},
        {"another key", other + "\n", V::Changed, 1},
        {"another key and this one", other + "\n" + mine + "\n", V::Known, 2},
        {"revoked with a plain line too", mine + "\n@revoked " + mine + "\n", V::Revoked, 2},
        {"revoked alone", "@revoked " + mine + "\n", V::Revoked, 1},
        {"revoked for every host", "@revoked * ssh-ed25519 " + b64(offered) + "\n", V::Revoked, 1},
        {"another key revoked", "@revoked " + other + "\n" + mine + "\n", V::Known, 2},
        {"a revoked other key is no stored key", "@revoked " + other + "\n", V::Unknown, 0},
        {"a certificate authority is no host key", "@cert-authority " + mine + "\n", V::Unknown, 0},
        {"a broken certificate authority line breaks nothing",
         "@cert-authority " + host + " ssh-ed25519 ***\n" + mine + "\n", V::Known, 2},
        {"another host's garbage", garbage + "\nsomething\n@revoked\n" + mine + "\n", V::Known, 4},
        {"a 9 KB line first", "10.0.0.9 ssh-rsa " + QByteArray(9000, 'Q') + "\n" + mine + "\n",
         V::Known, 2},
        {"a 9 KB comment first", "#" + QByteArray(9000, 'x') + "\n" + mine + "\n", V::Known, 2},
        {"bad base64 for this host", host + " ssh-ed25519 AAAA!!!!\n" + mine + "\n", V::Unreadable,
         1},
        {"a key of another type than said", host + " ssh-rsa " + b64(offered) + "\n" + mine + "\n",
         V::Unreadable, 1},
        {"no key", host + " ssh-ed25519\n" + mine + "\n", V::Unreadable, 1},
        {"an unknown marker", "@trusted " + mine + "\n" + mine + "\n", V::Unreadable, 1},
        {"a last line without its line end", mine, V::Known, 1},
    };
    for (const Row& r : rows) {
        const KnownHostsVerdict v = verdictOf(r.file);
        EXPECT_EQ(int(v.kind), int(r.kind)) << r.name;
        EXPECT_EQ(v.kind == V::Unreadable ? v.problemLine : v.entry.line, r.line) << r.name;
        EXPECT_EQ(v.problem.isEmpty(), v.kind != V::Unreadable) << r.name;
    }
}

TEST(KnownHosts, AChangedKeyIsComparedWithTheStoredKeyOfItsOwnKindFirst)
{
    const QByteArray file = host + " ssh-rsa " + b64(rsa('C')) + "\n" + host + " ssh-ed25519 " +
                            b64(ed25519('B')) + "\n";
    const KnownHostsVerdict v = verdictOf(file);
    EXPECT_EQ(v.kind, V::Changed);
    EXPECT_EQ(v.entry.line, 2);
    EXPECT_EQ(v.entry.type, "ssh-ed25519");
    // Only another kind stored: that one is what changed.
    const KnownHostsVerdict rsaOnly = verdictOf(host + " ssh-rsa " + b64(rsa('C')) + "\n");
    EXPECT_EQ(rsaOnly.kind, V::Changed);
    EXPECT_EQ(rsaOnly.entry.type, "ssh-rsa");
}

TEST(KnownHosts, NamesAreMatchedAsOpenSshMatchesThem)
{
    struct Row {
        QByteArray hosts;
        QByteArray name;
        bool matches;
    };
    const Row rows[] = {
        {"192.0.2.1", "192.0.2.1", true},
        {"192.0.2.10", "192.0.2.1", false},
        {"192.0.2.*", "192.0.2.1", true},
        {"*", "[::1]:2222", true},
        {"[::1]:2222", "[::1]:2222", true},
        {"[::1]:222?", "[::1]:2222", true},
        {"[::1]:22", "[::1]:2222", false},
        {"192.0.2.*,!192.0.2.1", "192.0.2.1", false},
        {"!192.0.2.1,192.0.2.*", "192.0.2.1", false},
        {"!192.0.2.2", "192.0.2.1", false}, // a negation alone matches nothing
        {"FE80::1", "fe80::1", true},
        {",,192.0.2.1,", "192.0.2.1", true},
        {"*1*2*3*", "192.0.2.3", true},
        {"*.*.*.*.*", "192.0.2.3", false},
        {hashed("192.0.2.1", "01234567890123456789"), "192.0.2.1", true},
        {hashed("192.0.2.1", "01234567890123456789"), "192.0.2.2", false},
        {hashed("192.0.2.1", "01234567890123456789") + ",192.0.2.2", "192.0.2.2", false},
        {"|1|bad|bad", "192.0.2.1", false},
        {"|2|" + QByteArray("AAAA|AAAA"), "192.0.2.1", false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(knownHostsNamesMatch(r.hosts, r.name), r.matches) << r.hosts.constData();
}

TEST(KnownHosts, TheStoredTypesComeFirstAmongTheHostKeyAlgorithms)
{
    const QByteArray defaults = "ssh-ed25519,ecdsa-sha2-nistp256,rsa-sha2-512,rsa-sha2-256";
    EXPECT_EQ(preferStoredHostKeys(defaults, {}), defaults);
    EXPECT_EQ(preferStoredHostKeys(defaults, {"ssh-rsa"}),
              "rsa-sha2-512,rsa-sha2-256,ssh-ed25519,ecdsa-sha2-nistp256");
    EXPECT_EQ(preferStoredHostKeys(defaults, {"ecdsa-sha2-nistp256", "ssh-ed25519"}),
              "ssh-ed25519,ecdsa-sha2-nistp256,rsa-sha2-512,rsa-sha2-256");
    EXPECT_EQ(hostKeyTypeOf("rsa-sha2-512-cert-v01@openssh.com"), "ssh-rsa");
    EXPECT_EQ(hostKeyTypeOf("ssh-ed25519-cert-v01@openssh.com"), "ssh-ed25519");
}

TEST(KnownHosts, TheLineAndTheCommandAreOpenSshs)
{
    EXPECT_EQ(knownHostsLineFor(host, "ssh-ed25519", offered), mine + "\n");
    EXPECT_EQ(removeHostCommand(host, "/home/u/r1/known_hosts", CommandShell::Posix),
              "ssh-keygen -R '[127.0.0.1]:2222' -f /home/u/r1/known_hosts");
    EXPECT_EQ(removeHostCommand("192.0.2.1", "/home/u/it's mine/known_hosts", CommandShell::Posix),
              "ssh-keygen -R '192.0.2.1' -f '/home/u/it'\\''s mine/known_hosts'");
    EXPECT_EQ(
        removeHostCommand(host, "C:\\Users\\u\\ルーター 1\\known_hosts", CommandShell::Windows),
        "ssh-keygen -R \"[127.0.0.1]:2222\" -f \"C:\\Users\\u\\ルーター 1\\known_hosts\"");
}

TEST(KnownHosts, AKeyIsDescribedAsSshKeygenDoes)
{
    const SshHostKey e = describeKeyBlob(offered);
    EXPECT_EQ(e.type, "ssh-ed25519");
    EXPECT_EQ(e.keygenLine(), "256 SHA256:" +
                                  QCryptographicHash::hash(offered, QCryptographicHash::Sha256)
                                      .toBase64(QByteArray::OmitTrailingEquals) +
                                  " (ED25519)");
    EXPECT_EQ(describeKeyBlob(rsa('C')).bits, 2048);
    EXPECT_TRUE(describeKeyBlob("\x00\x00").type.isEmpty());
}

class KnownHostsFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }
    QString path() const { return dir.path() + "/known_hosts"; }
    void write(const QByteArray& bytes)
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QTemporaryDir dir;
};

// The other router's line without its line end keeps its bytes and gets one: the new key is a
// line of its own, and both are found again.
TEST_F(KnownHostsFile, AKeyStoredAfterALastLineWithoutItsEndIsALineOfItsOwn)
{
    const QByteArray router2 = "[127.0.0.1]:2223 ssh-ed25519 " + b64(ed25519('Z'));
    for (const QByteArray& before : {QByteArray(), "# mine\r\n" + router2 + "\n", router2}) {
        write(before);
        ASSERT_EQ(addKnownHostsLine(path(), knownHostsLineFor(host, "ssh-ed25519", offered)),
                  std::nullopt);
        const QByteArray after = readFileBytes(path());
        const QByteArray ended = before.isEmpty() || before.endsWith('\n') ? before : before + '\n';
        EXPECT_EQ(after, ended + mine + "\n");
        EXPECT_EQ(scanKnownHostsFile(path(), host).verdict(offered).kind, V::Known);
        EXPECT_EQ(scanKnownHostsFile(path(), "[127.0.0.1]:2223").verdict(ed25519('Z')).kind,
                  before.isEmpty() ? V::Unknown : V::Known);
    }
}

TEST_F(KnownHostsFile, ANewFileIsTheUsersAloneAndAnOldOneKeepsItsMode)
{
    ASSERT_EQ(addKnownHostsLine(path(), knownHostsLineFor(host, "ssh-ed25519", offered)),
              std::nullopt);
    EXPECT_EQ(readFileBytes(path()), mine + "\n");
#ifndef _WIN32
    const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    EXPECT_EQ(QFile::permissions(path()) & ~(QFile::ReadUser | QFile::WriteUser), ownerOnly);
    const auto shared = ownerOnly | QFile::ReadGroup | QFile::ReadOther;
    ASSERT_TRUE(QFile::setPermissions(path(), shared));
    ASSERT_EQ(addKnownHostsLine(path(), knownHostsLineFor("192.0.2.1", "ssh-rsa", rsa('C'))),
              std::nullopt);
    EXPECT_EQ(QFile::permissions(path()) & ~(QFile::ReadUser | QFile::WriteUser), shared);
#endif
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"known_hosts"});
}

#ifndef _WIN32
// Root storing a key beside a user's settings leaves a file that user's own runs can read.
TEST_F(KnownHostsFile, ANewFileRootMakesInAUsersFolderIsThatUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving the file to another user needs root";
    ASSERT_EQ(::chown(QFile::encodeName(dir.path()).constData(), 65534, 65534), 0);
    ASSERT_EQ(addKnownHostsLine(path(), mine + "\n"), std::nullopt);
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path()).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_t(65534));
    EXPECT_EQ(st.st_gid, gid_t(65534));
    EXPECT_EQ(st.st_mode & 07777, mode_t(0600));
    EXPECT_EQ(readFileBytes(path()), mine + "\n");
}
#endif

TEST_F(KnownHostsFile, AFolderOrAMissingFileSaysSo)
{
    EXPECT_EQ(scanKnownHostsFile(path(), host).verdict(offered).kind, V::Unknown);
    ASSERT_TRUE(QDir(dir.path()).mkdir("known_hosts"));
    const KnownHostsScan scan = scanKnownHostsFile(path(), host);
    EXPECT_TRUE(scan.unreadable());
    EXPECT_EQ(scan.verdict(offered).kind, V::Unreadable);
    EXPECT_NE(addKnownHostsLine(path(), mine + "\n"), std::nullopt);
}

// The file is the one named, whatever its folder is called: a %, a blank, letters beyond the
// Windows code page.
TEST_F(KnownHostsFile, TheFileIsTheOneNamedWhateverItsFolderIsCalled)
{
    for (const char* name : {"pct50%", "a%db", "two words", "ルーター1", "Ελλάδα"}) {
        const QString folder = dir.path() + '/' + QString::fromUtf8(name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString file = folder + "/known_hosts";
        ASSERT_EQ(addKnownHostsLine(file, mine + "\n"), std::nullopt) << name;
        EXPECT_EQ(readFileBytes(file), mine + "\n") << name;
        EXPECT_EQ(scanKnownHostsFile(file, host).verdict(offered).kind, V::Known) << name;
        EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"known_hosts"});
    }
}

#ifndef _WIN32
// As another user (nobody, from root): a file this user may not read, or one in a folder it may
// not look into, is unreadable, never missing.
TEST_F(KnownHostsFile, AFileAnotherUserMayNotReadIsUnreadableNotMissing)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    write(mine + "\n");
    ASSERT_TRUE(QFile::setPermissions(path(), QFile::ReadOwner | QFile::WriteOwner));
    const QString inner = dir.path() + "/closed";
    ASSERT_TRUE(QDir().mkpath(inner));
    ASSERT_TRUE(QFile::copy(path(), inner + "/known_hosts"));
    ASSERT_TRUE(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                      QFile::ExeOwner | QFile::ExeOther));
    ASSERT_TRUE(
        QFile::setPermissions(inner, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    for (const QString& file : {path(), inner + "/known_hosts"}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(2);
            const KnownHostsScan scan = scanKnownHostsFile(file, host);
            ::_exit(scan.verdict(offered).kind == V::Unreadable ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << file.toStdString();
    }
    EXPECT_EQ(scanKnownHostsFile(path(), host).verdict(offered).kind, V::Known);
}
#endif

// Size is no limit: 20 MB of other routers' lines and long comments, then this one's.
TEST_F(KnownHostsFile, ALargeFileIsReadToItsEnd)
{
    {
        QFile f(path());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray comment = '#' + QByteArray(70000, 'c') + '\n';
        qint64 written = 0;
        for (int i = 0; written < 20 << 20; ++i) {
            QByteArray line = QStringLiteral("[10.%1.%2.%3]:22 ssh-ed25519 ")
                                  .arg(i >> 16 & 255)
                                  .arg(i >> 8 & 255)
                                  .arg(i & 255)
                                  .toLatin1() +
                              b64(ed25519(char(i))) + '\n';
            if (i % 1000 == 0)
                line += comment;
            written += f.write(line);
        }
        f.write(mine + "\n");
    }
    ASSERT_GT(QFileInfo(path()).size(), 20 << 20);
    const KnownHostsScan scan = scanKnownHostsFile(path(), host);
    EXPECT_FALSE(scan.unreadable()) << scan.problem().toStdString();
    const KnownHostsVerdict v = scan.verdict(offered);
    EXPECT_EQ(v.kind, V::Known);
    EXPECT_EQ(v.entry.line, scan.lines());
}

} // namespace
