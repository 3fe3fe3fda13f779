// The profile tables of our own reader and writer, run through the system's profile functions.
#include "ProfileCases.h"
#include "TempHome.h"
#include "platform/ProfileFile.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <map>
#include <string>

namespace {

class SystemProfile : public TempHome {
protected:
    QString ini() const { return path(QStringLiteral("varnok.ini")); }
};

// Where the system's reader (as wine 8 has it) parts from our POSIX reader, case by case; every
// other case gives the same result. The writer is our own on both systems (the system's rewrote
// the file in place, where a run killed in the middle left it cut short), so the write table
// holds here exactly as on POSIX.
const std::map<std::string, Bytes> ReadDiffers = {};
// The system reads a number the way C does with base 0: "0x10" is 16. Ours stops at the "x";
// both meet what the settings need (decimal with an optional sign, the default when missing).
const std::map<std::string, qint32> IntDiffers = {{"no hexadecimal", 16}};

TEST_F(SystemProfile, ReadTable)
{
    for (const ReadCase& c : profileReadCases()) {
        writeFile(ini(), c.text);
        const auto differs = ReadDiffers.find(c.name);
        const Bytes expected = differs == ReadDiffers.end() ? c.value : differs->second;
        EXPECT_EQ(profileValue(ini(), c.section, c.key), expected) << c.name;
    }
}

TEST_F(SystemProfile, WriteTable)
{
    for (const WriteCase& c : profileWriteCases()) {
        writeFile(ini(), c.before);
        const bool written = writeProfileString(ini(), "Setup", c.key, c.value);
        EXPECT_EQ(written ? Bytes(readFile(ini())) : Bytes(), c.after) << c.name;
    }
}

TEST_F(SystemProfile, IntegersTable)
{
    for (const IntCase& c : profileIntCases()) {
        writeFile(ini(), "[Setup]\r\n" + c.line + "\r\n");
        const auto differs = IntDiffers.find(c.name);
        const qint32 expected = differs == IntDiffers.end() ? c.value : differs->second;
        EXPECT_EQ(profileInt(ini(), "Setup", "N", 77), expected) << c.name;
    }
    EXPECT_EQ(profileInt(path("none.ini"), "Setup", "N", 77), 77) << "missing file";
}

TEST_F(SystemProfile, StringsArriveCutToTheBufferAndLongValuesWhole)
{
    writeFile(ini(), "[Setup]\r\nA=" + QByteArray(5000, 'a') + "\r\n");
    EXPECT_EQ(profileString(ini(), "Setup", "A", "d"), QByteArray(1023, 'a'));
    EXPECT_EQ(profileString(ini(), "Setup", "A", "d", 10), QByteArray(9, 'a'));
    EXPECT_EQ(profileValue(ini(), "Setup", "A"), QByteArray(5000, 'a'));
    EXPECT_EQ(profileString(ini(), "Setup", "B", QByteArray(1500, 'd')), QByteArray(1023, 'd'));
    EXPECT_EQ(profileString(path("none.ini"), "Setup", "A", "d"), "d");
    EXPECT_EQ(profileValue(ini(), "Setup", "B"), std::nullopt);
}

TEST_F(SystemProfile, TheSettingsKeysInOrderOfTheFirstSave)
{
    const ProfileEntries entries{{"IPAddress", "127.0.0.1"}, {"SavePassword", "1"},
                                 {"Password", "x"},          {"TimeOut1", "3000"},
                                 {"TimeOut2", "500"},        {"Debug", "0"}};
    ASSERT_TRUE(writeProfileStrings(ini(), "Setup", entries));
    EXPECT_EQ(readFile(ini()), "[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=1\r\nPassword=x\r\n"
                               "TimeOut1=3000\r\nTimeOut2=500\r\nDebug=0\r\n");
}

// A file saved as Unicode (UTF-16 with its byte order mark) stays in its encoding: our writer's
// lines are the code page's, so the system's functions edit such a file.
TEST_F(SystemProfile, AUtf16FileIsEditedInItsOwnEncoding)
{
    const QString text = QStringLiteral("[Setup]\r\nIPAddress=127.0.0.1\r\nDebug=0\r\n");
    QByteArray utf16("\xFF\xFE", 2);
    utf16.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    writeFile(ini(), utf16);
    ASSERT_EQ(profileValue(ini(), "Setup", "IPAddress"), Bytes("127.0.0.1"));
    ASSERT_TRUE(writeProfileStrings(ini(), "Setup", {{"IPAddress", "127.0.0.2"}}));
    EXPECT_EQ(profileValue(ini(), "Setup", "IPAddress"), Bytes("127.0.0.2"));
    EXPECT_EQ(profileValue(ini(), "Setup", "Debug"), Bytes("0"));
    EXPECT_TRUE(readFile(ini())->startsWith(QByteArray("\xFF\xFE", 2)));
}

// A write the system refuses says why, and leaves nothing behind.
TEST_F(SystemProfile, AFailedWriteGivesTheSystemsReason)
{
    const QString paths[] = {path(QStringLiteral("missing/varnok.ini")), path(QStringLiteral("")),
                             QString()};
    for (const QString& p : paths) {
        QString reason;
        EXPECT_FALSE(writeProfileStrings(p, "Setup", {{"A", "1"}}, &reason)) << qPrintable(p);
        EXPECT_FALSE(reason.isEmpty()) << qPrintable(p);
    }
    EXPECT_FALSE(QFileInfo::exists(path(QStringLiteral("missing"))));
}

} // namespace
