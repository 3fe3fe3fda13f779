// Owner, group, mode, ACL and extended attributes carried over to the replacing file; the
// program's temporary names and their leftovers; the exchange of contents on XFS.
#include "platform/PosixReplacement.h"

#include "platform/PosixNote.h"

#include <QFile>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace {

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(strerror(error));
}

QString userName(uid_t uid)
{
    const passwd* user = getpwuid(uid);
    return QStringLiteral("%1(%2)")
        .arg(user ? QString::fromLocal8Bit(user->pw_name) : QString("?"))
        .arg(uid);
}

QString groupName(gid_t gid)
{
    const group* g = getgrgid(gid);
    return QStringLiteral("%1(%2)")
        .arg(g ? QString::fromLocal8Bit(g->gr_name) : QString("?"))
        .arg(gid);
}

// Root may give the file back to its owner and group; anyone else may choose among their own
// groups, and the owner stays whoever writes.
void keepOwner(const struct stat& old, int fd, QStringList& notes)
{
    const bool root = geteuid() == 0;
    if (fchown(fd, root ? old.st_uid : uid_t(-1), old.st_gid) != 0 && root)
        fchown(fd, uid_t(-1), old.st_gid); // the group at least, where the owner failed
    struct stat now;
    if (fstat(fd, &now) != 0)
        return;
    if (now.st_uid != old.st_uid)
        notes << QStringLiteral("所有者を保てません (%1 → %2)")
                     .arg(userName(old.st_uid), userName(now.st_uid));
    if (now.st_gid != old.st_gid)
        notes << QStringLiteral("グループを保てません (%1 → %2)")
                     .arg(groupName(old.st_gid), groupName(now.st_gid));
}

#ifdef __linux__
// Every extended attribute this process can see, the POSIX ACL (system.posix_acl_access)
// among them. A file system without them has none to list and none to keep.
void keepAttributes(int oldFd, int fd, QStringList& notes)
{
    std::vector<char> names(4096);
    ssize_t length = -1;
    for (int tries = 0; tries < 8; ++tries) {
        length = flistxattr(oldFd, names.data(), names.size());
        if (length >= 0 || errno != ERANGE)
            break;
        names.resize(names.size() * 4);
    }
    if (length < 0) {
        if (errno != ENOTSUP)
            notes << QStringLiteral("拡張属性を読めません: %1").arg(reasonOf(errno));
        return;
    }
    std::vector<char> value(4096);
    for (ssize_t at = 0; at < length; at += ssize_t(std::strlen(names.data() + at)) + 1) {
        const char* name = names.data() + at;
        if (std::strcmp(name, mergeNoteAttribute) == 0)
            continue; // it describes the old file alone; the merge writes the new file's own
        ssize_t size = -1;
        for (int tries = 0; tries < 8; ++tries) {
            size = fgetxattr(oldFd, name, value.data(), value.size());
            if (size >= 0 || errno != ERANGE)
                break;
            value.resize(value.size() * 4);
        }
        if (size < 0 || fsetxattr(fd, name, value.data(), size_t(size), 0) != 0)
            notes << QStringLiteral("拡張属性「%1」を保てません: %2")
                         .arg(QString::fromLocal8Bit(name), reasonOf(errno));
    }
}
#else
void keepAttributes(int, int, QStringList&) {}
#endif

// The exchange-range call of XFS (Linux 6.10), declared here from its documented interface:
// Debian 12's headers predate it.
struct ExchangeRange {
    std::int32_t file1Fd;
    std::uint32_t pad;
    std::uint64_t file1Offset;
    std::uint64_t file2Offset;
    std::uint64_t length;
    std::uint64_t flags;
};
constexpr std::uint64_t exchangeToEof = 1u << 0;
constexpr std::uint64_t exchangeDsync = 1u << 1;
constexpr std::uint64_t exchangeDryRun = 1u << 2;

int exchange(int fd, int tempFd, std::uint64_t flags)
{
#ifdef __linux__
    ExchangeRange range{tempFd, 0, 0, 0, 0, exchangeToEof | flags};
    if (ioctl(fd, _IOW('X', 129, ExchangeRange), &range) == 0)
        return 0;
    return errno;
#else
    Q_UNUSED(fd);
    Q_UNUSED(tempFd);
    Q_UNUSED(flags);
    return EOPNOTSUPP;
#endif
}

const QByteArray temporaryMark = ".varnok-";
constexpr int randomLength = 6;

} // namespace

int giveToOwnerOf(int fd, const QString& ownerOf)
{
    struct stat of;
    if (geteuid() != 0 || ownerOf.isEmpty() || stat(QFile::encodeName(ownerOf), &of) != 0 ||
        (of.st_uid == 0 && of.st_gid == 0))
        return 0;
    return fchown(fd, of.st_uid, of.st_gid) == 0 ? 0 : errno;
}

QStringList keepSurroundings(int oldFd, const struct stat& old, int fd)
{
    QStringList notes;
    keepOwner(old, fd, notes);
    // After the owner: a change of owner clears setuid and setgid, which are not kept anyway.
    if (fchmod(fd, old.st_mode & 0777) != 0)
        notes << QStringLiteral("アクセス権を保てません: %1").arg(reasonOf(errno));
    keepAttributes(oldFd, fd, notes);
    return notes;
}

QByteArray temporaryName(const QByteArray& base)
{
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray name = base + temporaryMark;
    for (int k = 0; k < randomLength; ++k)
        name += letters[QRandomGenerator::system()->bounded(int(sizeof letters - 1))];
    return name;
}

bool isTemporaryName(const QByteArray& name, const QByteArray& base)
{
    const QByteArray prefix = base + temporaryMark;
    if (name.size() != prefix.size() + randomLength || !name.startsWith(prefix))
        return false;
    for (qsizetype k = prefix.size(); k < name.size(); ++k) {
        const char c = name[k];
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

void removeLeftovers(const QString& folder, const QByteArray& base)
{
    DIR* dir = opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const int dirFd = dirfd(dir);
    while (const dirent* entry = readdir(dir)) {
        struct stat st;
        if (isTemporaryName(entry->d_name, base) &&
            fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode))
            unlinkat(dirFd, entry->d_name, 0);
    }
    closedir(dir);
}

int canExchangeContents(int fd, int tempFd)
{
    return exchange(fd, tempFd, exchangeDryRun);
}

int exchangeContents(int fd, int tempFd)
{
    return exchange(fd, tempFd, exchangeDsync);
}
