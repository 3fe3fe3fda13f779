// The profile file as tables: file contents -> values read, and file before -> write -> file after.
#include "platform/ProfileFile.h"
#include "ProfileCases.h"
#include "TempHome.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

TEST(ProfileRead, Table)
{
    for (const ReadCase& c : profileReadCases())
        EXPECT_EQ(findProfileValue(c.text, c.section, c.key), c.value) << c.name;
}

TEST(ProfileWrite, Table)
{
    for (const WriteCase& c : profileWriteCases())
        EXPECT_EQ(withProfileValue(c.before, "Setup", c.key, c.value), c.after) << c.name;
}

class ProfileFile : public TempHome {
protected:
    QString ini() const { return path(QStringLiteral("varnok.ini")); }
    static unsigned modeOf(const QString& file)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 0777 : ~0u;
    }
};

TEST_F(ProfileFile, IntegersTable)
{
    for (const IntCase& c : profileIntCases()) {
        writeFile(ini(), "[Setup]\r\n" + c.line + "\r\n");
        EXPECT_EQ(profileInt(ini(), "Setup", "N", 77), c.value) << c.name;
    }
    EXPECT_EQ(profileInt(path("none.ini"), "Setup", "N", 77), 77) << "missing file";
}

TEST_F(ProfileFile, StringsArriveCutToTheBuffer)
{
    writeFile(ini(), "[Setup]\r\nA=" + QByteArray(1500, 'a') + "\r\n");
    EXPECT_EQ(profileString(ini(), "Setup", "A", "d"), QByteArray(1023, 'a'));
    EXPECT_EQ(profileString(ini(), "Setup", "A", "d", 10), QByteArray(9, 'a'));
    EXPECT_EQ(profileValue(ini(), "Setup", "A"), QByteArray(1500, 'a'));
    EXPECT_EQ(profileString(ini(), "Setup", "B", QByteArray(1500, 'd')), QByteArray(1023, 'd'));
    EXPECT_EQ(profileString(path("none.ini"), "Setup", "A", "d"), "d");
}

TEST_F(ProfileFile, BatchEqualsSuccessiveWrites)
{
    const ProfileEntries entries{{"A", "1"}, {"B", "x\ny"}, {"c", "3"}, {"a", "4"}};
    const QByteArray before = "; c\r\n[Other]\r\nA=0\r\n[setup]\r\nC=0\r\n";
    writeFile(ini(), before);
    writeFile(path("single.ini"), before);
    ASSERT_TRUE(writeProfileStrings(ini(), "Setup", entries));
    for (const auto& [key, value] : entries)
        writeProfileString(path("single.ini"), "Setup", key, value);
    EXPECT_EQ(readFile(ini()), readFile(path("single.ini")));
    EXPECT_EQ(readFile(ini()), "; c\r\n[Other]\r\nA=0\r\n[setup]\r\nC=3\r\nA=4\r\n");
}

TEST_F(ProfileFile, NewFileIsPrivateAndAnExistingOneKeepsItsMode)
{
    ASSERT_TRUE(writeProfileString(ini(), "Setup", "A", "1"));
    EXPECT_EQ(modeOf(ini()), 0600u);
    ASSERT_EQ(::chmod(QFile::encodeName(ini()).constData(), 0640), 0);
    ASSERT_TRUE(writeProfileString(ini(), "Setup", "A", "2"));
    EXPECT_EQ(modeOf(ini()), 0640u);
    EXPECT_EQ(readFile(ini()), "[Setup]\r\nA=2\r\n");
}

TEST_F(ProfileFile, FailedWritesReturnFalseAndTouchNothing)
{
    writeFile(path("plain-file"), "x");
    QDir(dir.path()).mkdir(QStringLiteral("folder.ini"));
    const QString paths[] = {path("missing/varnok.ini"), path("plain-file/varnok.ini"),
                             path("folder.ini"), QString()};
    for (const QString& p : paths) {
        EXPECT_FALSE(writeProfileString(p, "Setup", "A", "1")) << qPrintable(p);
        EXPECT_FALSE(QFileInfo(p).isFile()) << qPrintable(p);
        QString reason;
        EXPECT_FALSE(writeProfileStrings(p, "Setup", {{"A", "1"}}, &reason));
        EXPECT_FALSE(reason.isEmpty()) << qPrintable(p);
    }
    EXPECT_EQ(readFile(path("plain-file")), "x");
}

#ifndef _WIN32
// What is there but no regular file is refused at once and left as it is: a FIFO would block the
// read until someone writes to it, and a device would be replaced by a file of our own.
TEST_F(ProfileFile, WhatIsNoRegularFileIsRefusedWithoutWaitingAndLeftAlone)
{
    const QString fifo = path("fifo.ini");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    QDir(dir.path()).mkdir(QStringLiteral("folder.ini"));
    const struct {
        QString path;
        const char* says;
    } cases[] = {
        {fifo, "通常のファイルではありません"},
        {path("folder.ini"), "ファイルではなくフォルダです"},
        {QStringLiteral("/dev/null"), "通常のファイルではありません"},
    };
    for (const auto& c : cases) {
        const std::optional<QString> problem = profileReadProblem(c.path);
        ASSERT_TRUE(problem) << qPrintable(c.path);
        EXPECT_TRUE(problem->startsWith(QString::fromUtf8(c.says))) << qPrintable(*problem);
        EXPECT_FALSE(profileValue(c.path, "Setup", "A"));
        QString reason;
        EXPECT_FALSE(writeProfileStrings(c.path, "Setup", {{"A", "1"}}, &reason));
        EXPECT_TRUE(reason.startsWith(QString::fromUtf8(c.says))) << qPrintable(reason);
    }
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(fifo).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}
#endif

} // namespace
