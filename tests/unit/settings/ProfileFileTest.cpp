// The profile file as tables: file contents -> values read, and file before -> write -> file after.
#include "platform/ProfileFile.h"
#include "TempHome.h"

#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace
{

using Bytes = std::optional<QByteArray>;

struct ReadCase {
    const char* name;
    QByteArray text;
    QByteArray section;
    QByteArray key;
    Bytes value;
};

TEST(ProfileRead, Table)
{
    const QByteArray kana("\x83\x41", 2);  // a double-byte character with trail byte "A"
    const QByteArray small("\x83\x61", 2); // the same lead byte, trail byte "a"
    const ReadCase cases[] = {
        {"CR LF", "[Setup]\r\nIPAddress=10.0.0.1\r\n", "Setup", "IPAddress", "10.0.0.1"},
        {"LF", "[Setup]\nIPAddress=10.0.0.1\n", "Setup", "IPAddress", "10.0.0.1"},
        {"no final line end", "[Setup]\r\nA=1", "Setup", "A", "1"},
        {"names without case", "[sETUP]\r\nipaddress=x\r\n", "Setup", "IPAddress", "x"},
        {"blanks trimmed", " \t[ Setup ] \r\n  IPAddress \t=  a b \t\r\n", "Setup", "IPAddress",
         "a b"},
        {"text after the header", "[Setup] ; main\r\nA=1\r\n", "Setup", "A", "1"},
        {"double quotes", "[Setup]\r\nA= \" x \" \r\n", "Setup", "A", " x "},
        {"single quotes", "[Setup]\r\nA='x'\r\n", "Setup", "A", "x"},
        {"quotes that do not match", "[Setup]\r\nA=\"x'\r\n", "Setup", "A", "\"x'"},
        {"a lone quote", "[Setup]\r\nA=\"\r\n", "Setup", "A", "\""},
        {"empty value", "[Setup]\r\nA=\r\n", "Setup", "A", ""},
        {"equals signs in the value", "[Setup]\r\nP=ab==\r\n", "Setup", "P", "ab=="},
        {"no equals sign", "[Setup]\r\nA\r\n", "Setup", "A", std::nullopt},
        {"comment", "[Setup]\r\n;A=1\r\n", "Setup", "A", std::nullopt},
        {"first key wins", "[Setup]\r\nA=1\r\na=2\r\n", "Setup", "A", "1"},
        {"first section wins", "[Setup]\r\nA=1\r\n[setup]\r\nB=2\r\n", "Setup", "B", std::nullopt},
        {"other section", "[Other]\r\nA=1\r\n[Setup]\r\n", "Setup", "A", std::nullopt},
        {"before any section", "A=1\r\n[Setup]\r\n", "Setup", "A", std::nullopt},
        {"header without bracket", "[Setup\r\nA=1\r\n", "Setup", "A", std::nullopt},
        {"missing section", "", "Setup", "A", std::nullopt},
        {"trail byte never folded", "[Setup]\r\n" + small + "=1\r\n", "Setup", kana, std::nullopt},
        {"double-byte name", "[Setup]\r\n" + kana + "=1\r\n", "Setup", kana, "1"},
    };
    for (const ReadCase& c : cases)
        EXPECT_EQ(findProfileValue(c.text, c.section, c.key), c.value) << c.name;
}

struct WriteCase {
    const char* name;
    QByteArray before;
    QByteArray key;
    QByteArray value;
    Bytes after; // nothing: the write is refused
};

TEST(ProfileWrite, Table)
{
    const WriteCase cases[] = {
        {"new file", "", "A", "1", "[Setup]\r\nA=1\r\n"},
        {"in place", "[Setup]\r\nA=1\r\nB=2\r\n", "A", "9", "[Setup]\r\nA=9\r\nB=2\r\n"},
        {"own spelling and other lines kept",
         "; head\r\n[setup]\r\n  ipaddress = \"x\" \r\n; n\r\n", "IPAddress", "y",
         "; head\r\n[setup]\r\nipaddress=y\r\n; n\r\n"},
        {"added at the end of its section", "[Setup]\r\nA=1\r\n\r\n[Other]\r\nB=2\r\n", "B", "3",
         "[Setup]\r\nA=1\r\nB=3\r\n\r\n[Other]\r\nB=2\r\n"},
        {"section added at the end", "[Other]\r\nB=2\r\n", "B", "3",
         "[Other]\r\nB=2\r\n[Setup]\r\nB=3\r\n"},
        {"section added after a last line without end", "[Other]\r\nB=2", "B", "3",
         "[Other]\r\nB=2\r\n[Setup]\r\nB=3\r\n"},
        {"key added after a last line without end", "[Setup]\r\nA=1", "B", "3",
         "[Setup]\r\nA=1\r\nB=3\r\n"},
        // A last line that ends in a lone CR already reads as ended: only its LF is missing.
        {"key added after a last line ending in CR", "[Setup]\r\nA=1\r", "B", "v",
         "[Setup]\r\nA=1\r\nB=v\r\n"},
        {"key added after a section header ending in CR", "[Setup]\r", "B", "v",
         "[Setup]\r\nB=v\r\n"},
        {"section added after a last line ending in CR", "[Other]\r\nu=p1\r", "B", "v",
         "[Other]\r\nu=p1\r\n[Setup]\r\nB=v\r\n"},
        {"only the first match changes", "[Setup]\r\nA=1\r\nA=2\r\n", "A", "9",
         "[Setup]\r\nA=9\r\nA=2\r\n"},
        {"LF lines kept", "[Setup]\nA=1\nB=2\n", "A", "9", "[Setup]\nA=9\r\nB=2\n"},
        {"a key without value gets one", "[Setup]\r\nA\r\n", "A", "1", "[Setup]\r\nA=1\r\n"},
        {"comment looking like the key", "[Setup]\r\n;A=1\r\n", "A", "2",
         "[Setup]\r\n;A=1\r\nA=2\r\n"},
        {"empty value", "[Setup]\r\nA=1\r\n", "A", "", "[Setup]\r\nA=\r\n"},
        {"value with a line end refused", "[Setup]\r\n", "A", "x\r\nB=1", std::nullopt},
        {"key with an equals sign refused", "[Setup]\r\n", "A=B", "1", std::nullopt},
    };
    for (const WriteCase& c : cases)
        EXPECT_EQ(withProfileValue(c.before, "Setup", c.key, c.value), c.after) << c.name;
}

struct IntCase {
    const char* name;
    QByteArray line;
    qint32 value;
};

class ProfileFile : public TempHome
{
protected:
    QString ini() const { return path(QStringLiteral("varnok.ini")); }
    static unsigned modeOf(const QString& file)
    {
        struct stat st {
        };
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 0777 : ~0u;
    }
};

TEST_F(ProfileFile, IntegersTable)
{
    const IntCase cases[] = {
        {"decimal", "N=3000", 3000},
        {"minus", "N=-5", -5},
        {"plus", "N=+7", 7},
        {"zero", "N=0", 0},
        {"leading digits count", "N=12abc", 12},
        {"no digits", "N=abc", 0},
        {"no hexadecimal", "N=0x10", 0},
        {"blanks and quotes", "N = \"42\" ", 42},
        {"lowest", "N=-2147483648", -2147483647 - 1},
        {"beyond 32 bits wraps", "N=4294967297", 1},
        {"empty value gives the default", "N=", 77},
        {"missing key gives the default", "M=1", 77},
    };
    for (const IntCase& c : cases) {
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
    }
    EXPECT_EQ(readFile(path("plain-file")), "x");
}

} // namespace
