// Root running "varnok --settings /home/u/r/varnok.ini" leaves u's file u's: owner, group, mode,
// ACL and attributes as they were, and u's own next run reads and writes it as before; the
// outcome file root's run made beside it is u's as well. Real user
// ids, in a private network namespace of root's own (in-netns-real-ids).
#include <QDir>
#include <QFile>
#include <QProcess>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include "PosixFileFacts.h"
#include "ProgramCase.h"
#include "TestSupport.h"

namespace {

constexpr uid_t nobody = 65534;

// A POSIX ACL as the kernel keeps it: the version word, then tag, permissions and id of each
// entry; here user 12345 may read.
const QByteArray acl = QByteArray::fromHex("02000000"
                                           "01000600ffffffff"
                                           "0200040039300000"
                                           "04000400ffffffff"
                                           "10000400ffffffff"
                                           "20000000ffffffff");

class SettingsOwner : public ProgramCase {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "running the program as root and as nobody needs root";
        prepare(2);
        sim.options().password = ""; // nothing sealed with one user's key for the other
        folder = home.path() + "/u/r";
        file = folder + "/varnok.ini";
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=0\r\nTimeOut1=2000\r\n"
                "TimeOut2=300\r\n");
        f.close();
        for (const QString& p : {home.path(), programDir, logDir})
            ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0755), 0);
        for (const QString& p : {home.path() + "/u", folder, file})
            ASSERT_EQ(::chown(QFile::encodeName(p).constData(), nobody, nobody), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0640), 0);
    }
    // The user's file as it stood, kept whole around new bytes; nothing left beside it.
    void expectTheUsers(const struct stat& before) const
    {
        const struct stat now = statOf(file);
        EXPECT_NE(now.st_ino, before.st_ino);
        EXPECT_EQ(now.st_uid, before.st_uid);
        EXPECT_EQ(now.st_gid, before.st_gid);
        EXPECT_EQ(now.st_mode, before.st_mode);
        EXPECT_EQ(attributeOf(file, "user.router"), "basement");
        EXPECT_EQ(attributeOf(file, "system.posix_acl_access"), acl);
        EXPECT_TRUE(readFileBytes(file).endsWith("\r\nDebug=0\r\n")) << readFileBytes(file).data();
        const QStringList left = QDir(folder).entryList(QDir::Files | QDir::Hidden);
        EXPECT_TRUE(left.filter(QStringLiteral(".varnok-")).isEmpty())
            << left.join(u' ').toStdString();
    }
    // Runs a command to its end while the simulator answers on this thread's event loop.
    int run(const QString& program, const QStringList& args, const QString& root,
            const QString& cwd)
    {
        const ProgramEnd end = runToEnd(program, args, programEnvironment(root), cwd);
        standardError = end.standardError;
        return end.exitCode;
    }

    QString folder;
    QString file;
    QString standardError;
};

TEST_F(SettingsOwner, RootsRunLeavesTheUsersSettingsFileTheUsersAndTheUserRunsOn)
{
    if (setxattr(QFile::encodeName(file), "user.router", "basement", 8, 0) != 0 ||
        setxattr(QFile::encodeName(file), "system.posix_acl_access", acl.constData(),
                 size_t(acl.size()), 0) != 0)
        GTEST_SKIP() << "no ACLs or extended attributes here: " << strerror(errno);
    struct stat before = statOf(file);
    ASSERT_EQ(run(programDir + "/varnok", {"--settings", file, "/Auto"}, home.path(), logDir), 0)
        << standardError.toStdString();
    expectTheUsers(before);
    EXPECT_EQ(sim.sessions(), 1);
    // The outcome root's run left beside the settings is the user's too, to be replaced next.
    const QString record = folder + "/varnok-run.txt";
    const struct stat rootsRecord = statOf(record);
    EXPECT_EQ(rootsRecord.st_uid, nobody);
    EXPECT_EQ(rootsRecord.st_gid, nobody);
    EXPECT_EQ(rootsRecord.st_mode & 07777, mode_t(0640));

    // The user, with a home of their own, fetching into their own folder.
    const QString usersHome = home.path() + "/u/home-root";
    programEnvironment(usersHome); // makes its folders
    for (const QString& p : {usersHome, homeIn(usersHome), configIn(usersHome)}) {
        ASSERT_TRUE(QDir().mkpath(p));
        ASSERT_EQ(::chown(QFile::encodeName(p).constData(), nobody, nobody), 0);
    }
    before = statOf(file);
    ASSERT_TRUE(runEventsUntil([&] { return sim.sessions() == sim.sessionsStarted(); }, 5000));
    EXPECT_EQ(run("setpriv",
                  {"--reuid=65534", "--regid=65534", "--clear-groups", programDir + "/varnok",
                   "--settings", file, "/Auto"},
                  usersHome, folder),
              0)
        << standardError.toStdString();
    expectTheUsers(before);
    EXPECT_EQ(statOf(folder + "/Kelmora.txt").st_uid, nobody);
    EXPECT_NE(statOf(record).st_ino, rootsRecord.st_ino);
    EXPECT_EQ(statOf(record).st_uid, nobody);
    EXPECT_TRUE(readFileBytes(record).contains("Result=ok")) << readFileBytes(record).data();
    EXPECT_EQ(sim.sessionsStarted(), 2);
}

} // namespace
