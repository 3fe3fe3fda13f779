// The settings file is rewritten by the log's own replacement: whoever writes it, root or its
// owner, it keeps owner, group, mode, ACL and extended attributes, its hard links stay one file,
// and nothing is left beside it.
#include "AsOrdinaryUser.h"
#include "PosixFileFacts.h"
#include "TempHome.h"
#include "platform/LogFileAccess.h"
#include "platform/ProfileFile.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

constexpr uid_t nobody = 65534;
const QByteArray before = "; the router in the basement\r\n[Setup]\r\nIPAddress=127.0.0.1\r\n";
const QByteArray after = "; the router in the basement\r\n[Setup]\r\nIPAddress=127.0.0.2\r\n";

class ProfileReplacement : public TempHome {
protected:
    QString ini() const { return path(QStringLiteral("r/varnok.ini")); }
    void SetUp() override
    {
        TempHome::SetUp();
        ASSERT_TRUE(QDir().mkpath(path(QStringLiteral("r"))));
        writeFile(ini(), before);
    }
    // The ACL and a user attribute on the file, or why this file system cannot keep them.
    QString decorate() const
    {
        const QByteArray acl = aclGivingUserReadWrite(12345, 0);
        if (setxattr(QFile::encodeName(ini()), "user.varnok.router", "basement", 8, 0) != 0 ||
            setxattr(QFile::encodeName(ini()), "system.posix_acl_access", acl.constData(),
                     size_t(acl.size()), 0) != 0)
            return QString::fromLocal8Bit(strerror(errno));
        return {};
    }
    // What the save must keep: the ACL as it stands with the mode (a chmod changes its mask).
    void expectKept(const struct stat& old, const QByteArray& acl) const
    {
        EXPECT_EQ(readFile(ini()), after);
        const struct stat now = statOf(ini());
        EXPECT_NE(now.st_ino, old.st_ino); // replaced, never written over in place
        EXPECT_EQ(now.st_uid, old.st_uid);
        EXPECT_EQ(now.st_gid, old.st_gid);
        EXPECT_EQ(now.st_mode, old.st_mode);
        EXPECT_EQ(attributeOf(ini(), "user.varnok.router"), "basement");
        EXPECT_EQ(attributeOf(ini(), "system.posix_acl_access"), acl);
        EXPECT_TRUE(acl.contains(QByteArray::fromHex("0200060039300000"))) << "user 12345 rw";
        EXPECT_EQ(QDir(path(QStringLiteral("r")))
                      .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                  QStringList{"varnok.ini"});
    }
};

// Root saving a user's file (varnok --settings /home/u/r/varnok.ini run as root) leaves it the
// user's: the user's next run still reads and writes it.
TEST_F(ProfileReplacement, RootKeepsTheOwnersFileTheOwners)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving the file to another user needs root";
    if (const QString why = decorate(); !why.isEmpty())
        GTEST_SKIP() << "no ACLs or extended attributes here: " << why.toStdString();
    const struct {
        uid_t uid;
        gid_t gid;
        mode_t mode;
    } rows[] = {{nobody, nobody, 0640}, {nobody, 0, 0600}, {12345, 23456, 0664}, {0, nobody, 0604}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.uid) + ":" + std::to_string(row.gid));
        writeFile(ini(), before);
        ASSERT_EQ(chown(QFile::encodeName(ini()), row.uid, row.gid), 0);
        ASSERT_EQ(chmod(QFile::encodeName(ini()), row.mode), 0);
        ASSERT_EQ(decorate(), QString());
        const struct stat old = statOf(ini());
        const QByteArray acl = attributeOf(ini(), "system.posix_acl_access");
        QString reason;
        ASSERT_TRUE(writeProfileStrings(ini(), "Setup", {{"IPAddress", "127.0.0.2"}}, &reason))
            << reason.toStdString();
        expectKept(old, acl);
    }
}

// Root making the file new in a user's folder gives it to that user, who can then read their
// own settings; in root's own folder it stays root's. 0600 either way: it may hold a password.
TEST_F(ProfileReplacement, RootMakingANewFileInAUsersFolderGivesItToThatUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "giving the file to another user needs root";
    const struct {
        uid_t uid;
        gid_t gid;
    } rows[] = {{nobody, nobody}, {12345, 0}, {0, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.uid) + ":" + std::to_string(row.gid));
        ASSERT_TRUE(QFile::remove(ini()));
        ASSERT_EQ(chown(QFile::encodeName(path(QStringLiteral("r"))), row.uid, row.gid), 0);
        QString reason;
        ASSERT_TRUE(writeProfileStrings(ini(), "Setup", {{"IPAddress", "127.0.0.2"}}, &reason))
            << reason.toStdString();
        const struct stat now = statOf(ini());
        EXPECT_EQ(now.st_uid, row.uid);
        EXPECT_EQ(now.st_gid, row.gid);
        EXPECT_EQ(now.st_mode & 07777, mode_t(0600));
    }
}

// The owner, an ordinary user, saving their own file: the same, and no root needed for it.
TEST_F(ProfileReplacement, TheOwnerKeepsModeAclAndAttributes)
{
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(QFile::encodeName(dir.path()), nobody, nobody), 0);
        ASSERT_EQ(chown(QFile::encodeName(path(QStringLiteral("r"))), nobody, nobody), 0);
        ASSERT_EQ(chown(QFile::encodeName(ini()), nobody, nobody), 0);
    }
    ASSERT_EQ(chmod(QFile::encodeName(ini()), 0640), 0);
    bool skipped = false;
    const QString why = asOrdinaryUser([this] { return decorate().toUtf8(); }, skipped);
    if (skipped || !why.isEmpty())
        GTEST_SKIP() << "no ACLs or extended attributes here, or no user nobody: "
                     << why.toStdString();
    const struct stat old = statOf(ini());
    const QByteArray acl = attributeOf(ini(), "system.posix_acl_access");
    const QString written = asOrdinaryUser(
        [this] {
            QString reason;
            const bool ok =
                writeProfileStrings(ini(), "Setup", {{"IPAddress", "127.0.0.2"}}, &reason);
            return ok ? QByteArray("written") : reason.toUtf8();
        },
        skipped);
    ASSERT_EQ(written, QStringLiteral("written"));
    expectKept(old, acl);
}

// What the owner cannot give the new file (a group they are not in) is said, one line each, as
// the log's merge says it; the save goes ahead.
TEST_F(ProfileReplacement, WhatCannotBeKeptIsSaid)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "a file in a group its owner is not in needs root to make";
    for (const QString& p : {dir.path(), path(QStringLiteral("r"))})
        ASSERT_EQ(chown(QFile::encodeName(p), nobody, nobody), 0);
    ASSERT_EQ(chown(QFile::encodeName(ini()), nobody, 0), 0);
    bool skipped = false;
    const QString notes = asOrdinaryUser(
        [this] {
            QStringList kept;
            QString reason;
            if (!writeProfileStrings(ini(), "Setup", {{"IPAddress", "127.0.0.2"}}, &reason, &kept))
                return reason.toUtf8();
            return kept.join(u'|').toUtf8();
        },
        skipped);
    if (skipped)
        GTEST_SKIP() << "no user nobody";
    EXPECT_TRUE(notes.startsWith(QStringLiteral("グループを保てません (root(0) → ")))
        << notes.toStdString();
    EXPECT_EQ(readFile(ini()), after);
    EXPECT_EQ(statOf(ini()).st_uid, nobody);
}

// Both names of a hard-linked file always show the same bytes: where the file system cannot
// change them at once, the save is refused with the log's reason and both keep the old bytes.
TEST_F(ProfileReplacement, HardLinksNeverComeApart)
{
    const QString other = path(QStringLiteral("r/other.ini"));
    ASSERT_EQ(link(QFile::encodeName(ini()), QFile::encodeName(other)), 0);
    const ino_t inode = statOf(ini()).st_ino;
    QString reason;
    if (writeProfileStrings(ini(), "Setup", {{"IPAddress", "127.0.0.2"}}, &reason)) {
        EXPECT_EQ(readFile(ini()), after);
        EXPECT_EQ(statOf(ini()).st_ino, inode);
    } else {
        EXPECT_EQ(reason, LogFileAccess::severalNames());
        EXPECT_EQ(readFile(ini()), before);
    }
    EXPECT_EQ(readFile(other), readFile(ini()));
    EXPECT_EQ(statOf(ini()).st_nlink, 2u);
    EXPECT_EQ(QDir(path(QStringLiteral("r"))).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"other.ini", "varnok.ini"}));
}

// What a save killed after naming its temporary file left goes at the next save; a file of
// another name that merely looks alike stays. A link leads to the file that is replaced.
TEST_F(ProfileReplacement, LeftoversGoAndALinkStaysALink)
{
    writeFile(path(QStringLiteral("r/varnok.ini.varnok-Ab3dE9")), "left by a killed save");
    writeFile(path(QStringLiteral("r/varnok.ini.varnok-keep")), "not ours");
    ASSERT_EQ(symlink("r/varnok.ini", QFile::encodeName(path(QStringLiteral("link.ini")))), 0);
    ASSERT_TRUE(writeProfileStrings(path(QStringLiteral("link.ini")), "Setup",
                                    {{"IPAddress", "127.0.0.2"}}));
    EXPECT_EQ(readFile(ini()), after);
    EXPECT_TRUE(S_ISLNK(statOf(path(QStringLiteral("link.ini"))).st_mode));
    EXPECT_EQ(QDir(path(QStringLiteral("r"))).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"varnok.ini", "varnok.ini.varnok-keep"}));
}

// A file another run holds (its own save, or a merge-style lock of another program) is waited
// for a little and then left alone, with the lock's reason; the bytes stay as they were.
TEST_F(ProfileReplacement, AFileHeldThroughoutIsLeftWithTheReason)
{
    const int held = ::open(QFile::encodeName(ini()), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    QString reason;
    EXPECT_FALSE(writeProfileStrings(ini(), "Setup", {{"IPAddress", "127.0.0.2"}}, &reason));
    EXPECT_EQ(reason, QString::fromLocal8Bit(strerror(EWOULDBLOCK)));
    ::close(held);
    EXPECT_EQ(readFile(ini()), before);
    ASSERT_TRUE(writeProfileStrings(ini(), "Setup", {{"IPAddress", "127.0.0.2"}}, &reason));
    EXPECT_EQ(readFile(ini()), after);
}

} // namespace
