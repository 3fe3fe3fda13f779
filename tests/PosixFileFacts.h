// What the tests of the files' replacements look at around a file's bytes on POSIX: its status,
// its extended attributes, and a POSIX ACL to give it.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdint>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>

// The status of the name itself (a symbolic link is not followed).
inline struct stat statOf(const QString& path)
{
    struct stat st {};
    EXPECT_EQ(lstat(QFile::encodeName(path), &st), 0) << path.toStdString();
    return st;
}

// The value of one extended attribute, or "<none>".
inline QByteArray attributeOf(const QString& path, const char* name)
{
    QByteArray value(4096, Qt::Uninitialized);
    const ssize_t size =
        getxattr(QFile::encodeName(path), name, value.data(), size_t(value.size()));
    return size < 0 ? QByteArray("<none>") : value.left(size);
}

// A POSIX ACL as the kernel stores it in system.posix_acl_access: a version word, then entries
// of tag, permissions and id, sorted by tag and id. This one lets user uid read and write, and
// gives others the permissions others.
inline QByteArray aclGivingUserReadWrite(std::uint32_t uid, std::uint16_t others = 4)
{
    struct Entry {
        std::uint16_t tag, perm;
        std::uint32_t id;
    };
    constexpr std::uint32_t none = 0xFFFFFFFF;
    const Entry entries[] = {
        {0x01, 6, none}, {0x02, 6, uid}, {0x04, 4, none}, {0x10, 6, none}, {0x20, others, none}};
    QByteArray acl;
    const std::uint32_t version = 2;
    acl.append(reinterpret_cast<const char*>(&version), sizeof version);
    for (const Entry& entry : entries)
        acl.append(reinterpret_cast<const char*>(&entry), sizeof entry);
    return acl;
}
