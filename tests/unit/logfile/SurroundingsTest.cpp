// What surrounds the log file's bytes survives a merge: permission bits, owner and group, ACL and
// extended attributes, every hard link; leftovers of killed merges go; locks of either kind count.
#include "LogFileTesting.h"
#include "PosixFileFacts.h"
#include "logfile/LogLines.h"
#include "logfile/MergeLog.h"
#include "platform/Cp932.h"
#include "platform/Failure.h"

#include <QProcess>
#include <cstdint>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

const QByteArray oldLog = joinLogLines({"RTA50i", "2026/12/18 09:00:01: PP[01] up", "> "});
const QByteArray newText =
    "2026/12/18 09:00:01: PP[01] up\r\n2026/12/18 09:10:00: PP[01] down\r\n> ";
const QByteArray merged = joinLogLines(
    {"RTA50i", "2026/12/18 09:00:01: PP[01] up", "2026/12/18 09:10:00: PP[01] down", "> "});

QByteArray merge()
{
    Trace trace;
    MergeLog(newText, trace);
    return trace.text();
}

QString failureOfMerge()
{
    try {
        merge();
    } catch (const Failure& failure) {
        return failure.message();
    }
    return QStringLiteral("<no failure>");
}

class Surroundings : public InTempDir {};

// The bits as they stood, without setuid, setgid and sticky, which a log never needs. A run as
// root writes files it may not write as anyone else, and they stay read-only.
TEST_F(Surroundings, PermissionBitsStayExactly)
{
    struct Case {
        mode_t before, after;
        bool rootOnly;
    };
    const Case cases[] = {{0640, 0640, false}, {0604, 0604, false},  {0600, 0600, false},
                          {0666, 0666, false}, {06755, 0755, false}, {01644, 0644, false},
                          {0444, 0444, true},  {0440, 0440, true},   {0400, 0400, true}};
    for (const Case& c : cases) {
        if (c.rootOnly && geteuid() != 0)
            continue;
        SCOPED_TRACE(std::to_string(c.before));
        writeBytes("Kelmora.txt", oldLog);
        ASSERT_EQ(chmod("Kelmora.txt", c.before), 0);
        merge();
        EXPECT_EQ(readBytes("Kelmora.txt"), merged);
        EXPECT_EQ(statOf("Kelmora.txt").st_mode & 07777, c.after);
        QFile::remove("Kelmora.txt");
    }
}

TEST_F(Surroundings, OwnerGroupAclAndAttributesStay)
{
    writeBytes("Kelmora.txt", oldLog);
    const QByteArray acl = aclGivingUserReadWrite(12345);
    if (setxattr("Kelmora.txt", "user.varnok.note", "kept", 4, 0) != 0 ||
        setxattr("Kelmora.txt", "system.posix_acl_access", acl.constData(), size_t(acl.size()),
                 0) != 0)
        GTEST_SKIP() << "no extended attributes or ACLs here: " << strerror(errno);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown("Kelmora.txt", 12345, 23456), 0);
    }
    const struct stat before = statOf("Kelmora.txt");
    const QByteArray trace = merge();
    EXPECT_EQ(readBytes("Kelmora.txt"), merged);
    const struct stat after = statOf("Kelmora.txt");
    EXPECT_NE(after.st_ino, before.st_ino); // replaced, not written over
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(attributeOf("Kelmora.txt", "user.varnok.note"), "kept");
    EXPECT_EQ(attributeOf("Kelmora.txt", "system.posix_acl_access"), acl);
    EXPECT_FALSE(trace.contains(Cp932::fromUnicode(QStringLiteral("保てません"))))
        << trace.constData();
}

// A log in a shared folder: root:adm, group-writable, merged by one member of the group and then
// by another. The group stays, so the second may still write; the owner cannot, and the trace
// says so. A group the runner is not in cannot be kept either.
TEST_F(Surroundings, SharedLogKeepsItsGroupForTheOtherMembers)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "runs the merges as other users, which needs root";
    ASSERT_EQ(chmod(QFile::encodeName(dir_.path()), 0755), 0);
    QDir().mkdir("shared");
    ASSERT_EQ(chown("shared", 0, 4), 0);
    ASSERT_EQ(chmod("shared", 0775), 0);
    writeBytes("shared/Kelmora.txt", oldLog);
    ASSERT_EQ(chown("shared/Kelmora.txt", 0, 4), 0);
    ASSERT_EQ(chmod("shared/Kelmora.txt", 0664), 0);
    writeBytes("text", newText);
    QDir().mkdir("traces");
    chmod("traces", 0777);
    chmod("text", 0644);
    auto mergeAs = [&](int uid, const QString& groups, const QString& traceName) {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start("setpriv",
                      {"--reuid=" + QString::number(uid), "--regid=65534", "--groups=" + groups,
                       MERGE_HELPER, path("shared"), path("text"), path("traces/" + traceName)});
        process.waitForFinished(60000);
        return QString::fromUtf8(process.readAll()).trimmed();
    };
    EXPECT_EQ(mergeAs(65534, "4", "first"), "merged");
    EXPECT_EQ(statOf("shared/Kelmora.txt").st_gid, 4u);
    EXPECT_EQ(statOf("shared/Kelmora.txt").st_mode & 0777, 0664u);
    const QByteArray firstTrace = readBytes(path("traces/first"));
    EXPECT_TRUE(firstTrace.contains(Cp932::fromUnicode(
        QStringLiteral("ログファイル「Kelmora.txt」: 所有者を保てません (root(0) → "))))
        << firstTrace.constData();
    EXPECT_EQ(mergeAs(65533, "4", "second"), "merged");
    EXPECT_EQ(readBytes("shared/Kelmora.txt"), merged);

    ASSERT_EQ(chown("shared/Kelmora.txt", 0, 23456), 0);
    ASSERT_EQ(chmod("shared/Kelmora.txt", 0666), 0);
    EXPECT_EQ(mergeAs(65534, "4", "third"), "merged");
    const QByteArray thirdTrace = readBytes(path("traces/third"));
    EXPECT_TRUE(thirdTrace.contains(
        Cp932::fromUnicode(QStringLiteral("グループを保てません (?(23456) → "))))
        << thirdTrace.constData();
    EXPECT_EQ(QDir("shared").entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"Kelmora.txt"});
}

// Every name of a file with hard links sees the new content, in one step, where the file system
// can exchange whole contents (XFS made with its exchange feature); elsewhere the merge is
// refused and both names keep the old content. Either way the two never differ.
TEST_F(Surroundings, HardLinksNeverComeApart)
{
    writeBytes("Kelmora.txt", oldLog);
    ASSERT_EQ(link("Kelmora.txt", "other-name.txt"), 0);
    const ino_t inode = statOf("Kelmora.txt").st_ino;
    const QString failure = failureOfMerge();
    if (qgetenv("LOOP_FS_KIND") == "xfs-exchange") {
        EXPECT_EQ(failure, QStringLiteral("<no failure>"));
    }
    if (failure == QStringLiteral("<no failure>")) {
        EXPECT_EQ(readBytes("Kelmora.txt"), merged);
        EXPECT_EQ(readBytes("other-name.txt"), merged);
        EXPECT_EQ(statOf("Kelmora.txt").st_ino, inode);
        EXPECT_EQ(statOf("Kelmora.txt").st_nlink, 2u);
    } else {
        EXPECT_EQ(failure,
                  QStringLiteral("ログファイル「Kelmora.txt」に書き込めません: 他の名前 (ハードリ"
                                 "ンク) があるファイルは、このファイルシステムでは全ての名前を一度"
                                 "に安全に書き換えられません"));
        EXPECT_EQ(readBytes("Kelmora.txt"), oldLog);
        EXPECT_EQ(readBytes("other-name.txt"), oldLog);
    }
    EXPECT_EQ(entries(), (QStringList{"Kelmora.txt", "other-name.txt"}));
    // Once the other name goes, the file is an ordinary one again.
    ASSERT_EQ(unlink("other-name.txt"), 0);
    merge();
    EXPECT_EQ(readBytes("Kelmora.txt"), merged);
}

// Only this file's temporary files, of this program's pattern, that are regular files go.
TEST_F(Surroundings, LeftoversOfAKilledMergeGoAndNothingElse)
{
    writeBytes("Kelmora.txt", oldLog);
    writeBytes("Kelmora.txt.varnok-Ab3dE9", "left by a killed merge");
    writeBytes("Kelmora.txt.varnok-zzzzzz", "left by another");
    const QStringList kept{"Kelmora.txt.backup",         "Kelmora.txt.varnok-abc",
                           "Kelmora.txt.varnok-abcdefg", "Kelmora.txt.varnok-ab_def",
                           "Other.txt.varnok-Ab3dE9",    "kelmora.txt.varnok-Ab3dE9"};
    for (const QString& name : kept)
        writeBytes(name, "the user's own");
    QDir().mkdir("Kelmora.txt.varnok-folder");
    ASSERT_TRUE(QFile::link("Kelmora.txt.backup", "Kelmora.txt.varnok-linkzz"));
    merge();
    EXPECT_EQ(readBytes("Kelmora.txt"), merged);
    QStringList expected =
        kept + QStringList{"Kelmora.txt", "Kelmora.txt.varnok-folder", "Kelmora.txt.varnok-linkzz"};
    expected.sort();
    QStringList found = entries();
    found.sort();
    EXPECT_EQ(found, expected);
}

// Another program's lock of the fcntl kind (a record lock, or an open-file lock) keeps the merge
// off the file as a run's flock does.
TEST_F(Surroundings, LocksOfEveryKindCountAsAnotherRun)
{
    for (int command : {F_SETLK, F_OFD_SETLK}) {
        SCOPED_TRACE(command == F_SETLK ? "record lock" : "open-file lock");
        writeBytes("Kelmora.txt", oldLog);
        const int fd = open("Kelmora.txt", O_RDWR);
        ASSERT_GE(fd, 0);
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        ASSERT_EQ(fcntl(fd, command, &whole), 0);
        EXPECT_EQ(failureOfMerge(), QStringLiteral("ログファイル「Kelmora.txt」は他の実行が使用中"
                                                   "です: Resource temporarily unavailable"));
        EXPECT_EQ(readBytes("Kelmora.txt"), oldLog);
        close(fd);
        merge();
        EXPECT_EQ(readBytes("Kelmora.txt"), merged);
    }
}

} // namespace
