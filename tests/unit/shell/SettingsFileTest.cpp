// Where a start keeps its settings: beside a program whose folder can be written, else the user's.
#include "AsOrdinaryUser.h"
#include "FakeControls.h"
#include "TempHome.h"
#include "platform/Cp932.h"

#include <QDir>
#include <QFileInfo>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SettingsFileChoice : public TempHome {
protected:
    QString userIni() const { return path(QStringLiteral("config/varnok/varnok.ini")); }
};

TEST_F(SettingsFileChoice, BesideAProgramWhoseFolderCanBeWritten)
{
    ASSERT_TRUE(QDir().mkpath(path("copy")));
    const SettingsFile file = settingsFileFor(path("copy/varnok.ini"));
    EXPECT_EQ(file.path, path("copy/varnok.ini"));
    EXPECT_TRUE(file.seed.isEmpty());
    EXPECT_TRUE(file.unwritableFolder.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path("config")));
}

// /usr holds read-only data even for root, who could write there.
TEST_F(SettingsFileChoice, UnderUsrTheUserFolderIsMadePrivate)
{
    const SettingsFile file = settingsFileFor(QStringLiteral("/usr/bin/varnok-test-none.ini"));
    EXPECT_EQ(file.path, userIni());
    EXPECT_TRUE(file.seed.isEmpty());
    EXPECT_EQ(file.unwritableFolder, QStringLiteral("/usr/bin"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("config/varnok")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
}

TEST_F(SettingsFileChoice, TheUserFolderFollowsXdgConfigHomeElseHome)
{
    const std::pair<QByteArray, QString> cases[] = {
        {QFile::encodeName(path("xdg")), "xdg/varnok/varnok.ini"},
        {QByteArray(), "home/.config/varnok/varnok.ini"},
        {"relative/config", "home/.config/varnok/varnok.ini"},
    };
    for (const auto& [xdg, expected] : cases) {
        if (xdg.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdg);
        EXPECT_EQ(settingsFileFor(QStringLiteral("/usr/bin/varnok.ini")).path, path(expected))
            << xdg.constData();
    }
}

// What a start decides in a folder it cannot write, worked out as nobody when run as root
// (root may write anywhere): "path|seed|folder".
QString choiceInReadOnlyFolder(const QString& beside, bool& skipped)
{
    return asOrdinaryUser(
        [&beside] {
            const SettingsFile f = settingsFileFor(beside);
            return (f.path + u'|' + f.seed + u'|' + f.unwritableFolder).toUtf8();
        },
        skipped);
}

TEST_F(SettingsFileChoice, AFolderThatCannotBeWrittenSendsTheFileToTheUsersFolder)
{
    const QString folder = path("read-only");
    ASSERT_TRUE(QDir().mkpath(folder));
    writeFile(folder + "/varnok.ini", "[Setup]\r\nIPAddress=127.0.0.1\r\n");
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    bool skipped = false;
    const QString choice = choiceInReadOnlyFolder(folder + "/varnok.ini", skipped);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
    if (skipped)
        GTEST_SKIP() << "cannot drop to an unprivileged user here";
    EXPECT_EQ(choice, userIni() + u'|' + folder + "/varnok.ini|" + folder);
}

TEST_F(SettingsFileChoice, TheSeedIsReadUntilTheUsersOwnFileExists)
{
    writeFile(path("beside.ini"), "[Setup]\r\nIPAddress=127.0.0.1\r\nTimeOut1=700\r\n");
    SettingsFile file(path("user/varnok.ini"));
    file.seed = path("beside.ini");
    ASSERT_TRUE(QDir().mkpath(path("user")));
    FakeControls first;
    LoadSettings(first, file);
    EXPECT_EQ(first.addressText, QStringLiteral("127.0.0.1"));
    EXPECT_EQ(first.timeOut1(), 700);
    first.addressText = QStringLiteral("127.0.0.2");
    SaveSettings(first, file);
    EXPECT_EQ(readFile(path("beside.ini")),
              QByteArray("[Setup]\r\nIPAddress=127.0.0.1\r\nTimeOut1=700\r\n"));
    FakeControls second;
    LoadSettings(second, file);
    EXPECT_EQ(second.addressText, QStringLiteral("127.0.0.2"));
    EXPECT_EQ(second.timeOut1(), 700);
}

TEST_F(SettingsFileChoice, TheTraceNamesTheFileInUse)
{
    writeFile(path("seed.ini"), "[Setup]\r\n");
    writeFile(path("exists.ini"), "[Setup]\r\n");
    const QString missing = path("missing.ini");
    const QString exists = path("exists.ini");
    struct Row {
        SettingsFile file;
        QStringList lines;
    };
    const Row rows[] = {
        {SettingsFile(exists), {"設定ファイル: " + exists}},
        {{missing, {}, "/usr/bin"},
         {"設定ファイル: " + missing, "(プログラムのフォルダ /usr/bin に書き込めないため)"}},
        {{missing, path("seed.ini"), "/opt/x"},
         {"設定ファイル: " + missing, "(プログラムのフォルダ /opt/x に書き込めないため)",
          "読み込み元: " + path("seed.ini")}},
        {{exists, path("seed.ini"), "/opt/x"},
         {"設定ファイル: " + exists, "(プログラムのフォルダ /opt/x に書き込めないため)"}},
    };
    for (const Row& row : rows) {
        QStringList lines;
        for (const QByteArray& line : settingsTraceLines(row.file))
            lines << Cp932::toUnicode(line);
        EXPECT_EQ(lines, row.lines) << row.file.path.toStdString();
    }
}

} // namespace
