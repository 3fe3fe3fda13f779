// A settings file named with --settings: made absolute, named in the trace, read or refused,
// made with its folder at the first save, and what stops an unattended run.
#include "AsOrdinaryUser.h"
#include "FakeControls.h"
#include "TempHome.h"
#include "platform/Cp932.h"
#include "shell/SettingsOption.h"

#include <QDir>
#include <QFileInfo>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const QByteArray header = "[Setup]\r\n";

class NamedSettings : public TempHome {
protected:
    SettingsFile named(const QString& file) const
    {
        SettingsOption option;
        option.given = true;
        option.file = file;
        return namedSettingsFile(option);
    }
    static unsigned modeOf(const QString& file)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
};

TEST_F(NamedSettings, ARelativeNameIsMadeAbsoluteOnceAtTheStart)
{
    ASSERT_TRUE(QDir().mkpath(path("cwd")));
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(path("cwd")));
    const SettingsFile file = named(QStringLiteral("branch1/varnok.ini"));
    QDir::setCurrent(before);
    EXPECT_TRUE(file.named);
    EXPECT_EQ(file.path, path("cwd/branch1/varnok.ini"));
    EXPECT_EQ(fileBesideSettings(file, QStringLiteral("known_hosts")),
              path("cwd/branch1/known_hosts"));

    SettingsOption wrong;
    wrong.given = true;
    wrong.error = QStringLiteral("no file");
    const SettingsFile none = namedSettingsFile(wrong);
    EXPECT_TRUE(none.path.isEmpty());
    EXPECT_EQ(none.commandLineError, QStringLiteral("no file"));
    EXPECT_TRUE(fileBesideSettings(none, QStringLiteral("known_hosts")).isEmpty());
}

// A relative name is made absolute against the current folder; where that folder's bytes are
// not UTF-8 the text of its path leads elsewhere, and the name is refused as one of its own
// would be (exit 64). An absolute name does not depend on the folder.
TEST_F(NamedSettings, ARelativeNameInAFolderThatIsNotUtf8IsRefused)
{
    const QByteArray folder = QFile::encodeName(dir.path()) + "/r\xff"
                                                              "1";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    char before[4096];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(::chdir(folder.constData()), 0);
    EXPECT_FALSE(currentFolderIsSpelled());
    const SettingsFile relative = named(QStringLiteral("varnok.ini"));
    const SettingsFile absolute = named(path("elsewhere/varnok.ini"));
    ASSERT_EQ(::chdir(before), 0);
    EXPECT_TRUE(currentFolderIsSpelled());
    EXPECT_TRUE(relative.path.isEmpty());
    EXPECT_TRUE(relative.commandLineError.startsWith(QStringLiteral("--settingsの名前「")))
        << relative.commandLineError.toStdString();
    FakeControls c;
    const SettingsLoad load = LoadSettings(c, relative);
    ASSERT_TRUE(load.failure.has_value());
    EXPECT_EQ(load.failure->exitStatus, exitBadCommandLine);
    EXPECT_EQ(absolute.path, path("elsewhere/varnok.ini"));
    EXPECT_TRUE(absolute.commandLineError.isEmpty());
    ::rmdir(folder.constData()); // Qt's removal cannot spell its name
}

TEST_F(NamedSettings, TheTraceNamesTheFileAndWhetherItIsThereYet)
{
    writeFile(path("there.ini"), header);
    SettingsOption wrong;
    wrong.given = true;
    wrong.error = QStringLiteral("no file");
    const std::pair<SettingsFile, QStringList> rows[] = {
        {named(path("there.ini")), {"設定ファイル: " + path("there.ini"), "(--settingsで指定)"}},
        {named(path("new/varnok.ini")),
         {"設定ファイル: " + path("new/varnok.ini"), "(--settingsで指定、まだありません)"}},
        {namedSettingsFile(wrong), {"設定ファイル: なし"}},
    };
    for (const auto& [file, expected] : rows) {
        QStringList lines;
        for (const QByteArray& line : settingsTraceLines(file))
            lines << Cp932::toUnicode(line);
        EXPECT_EQ(lines, expected) << file.path.toStdString();
    }
}

// The window's case: the defaults, then the first close makes the file and its folders, for the
// user alone. Nothing goes to the user's own settings file.
TEST_F(NamedSettings, AMissingFileGivesTheDefaultsAndTheFirstSaveMakesItPrivate)
{
    const SettingsFile file = named(path("routers/branch1/varnok.ini"));
    FakeControls c;
    const SettingsLoad load = LoadSettings(c, file);
    EXPECT_FALSE(load.failure.has_value());
    EXPECT_FALSE(load.found);
    EXPECT_EQ(c.addressText, QStringLiteral("192.168.0.1"));
    EXPECT_EQ(c.timeOut1(), 3000);
    EXPECT_EQ(c.timeOut2(), 500);
    c.addressText = QStringLiteral("127.0.0.1");
    EXPECT_EQ(SaveSettings(c, file), std::nullopt);
    EXPECT_EQ(readFile(file.path), header + "IPAddress=127.0.0.1\r\nSavePassword=0\r\nPassword=\r\n"
                                            "TimeOut1=3000\r\nTimeOut2=500\r\nDebug=0\r\n");
    EXPECT_EQ(modeOf(file.path), 0600u);
    EXPECT_EQ(modeOf(path("routers/branch1")), 0700u);
    EXPECT_EQ(modeOf(path("routers")), 0700u);
    EXPECT_FALSE(QFileInfo::exists(path("config/varnok/varnok.ini")));

    FakeControls next;
    const SettingsLoad again = LoadSettings(next, file);
    EXPECT_TRUE(again.found);
    EXPECT_TRUE(again.addressFound);
    EXPECT_EQ(next.addressText, QStringLiteral("127.0.0.1"));
}

TEST_F(NamedSettings, AFolderThatCannotBeMadeIsSaidAtTheSave)
{
    writeFile(path("plain"), "x");
    const SettingsFile file = named(path("plain/branch1/varnok.ini"));
    FakeControls c;
    LoadSettings(c, file);
    const std::optional<QString> failure = SaveSettings(c, file);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(*failure, QStringLiteral("設定ファイル「%1」に書き込めません: %2")
                            .arg(file.path, qt_error_string(ENOTDIR)));
    EXPECT_EQ(readFile(path("plain")), QByteArray("x"));
}

// Unattended, only an address that the named file gives is ever dialled.
TEST_F(NamedSettings, WhatStopsAnUnattendedRunBeforeItDials)
{
    const QString missing = QStringLiteral("設定ファイル「%1」がありません");
    const QString noAddress = QStringLiteral("設定ファイル「%1」にIPAddressがありません");
    const std::pair<QByteArray, QString> rows[] = {
        {QByteArray(), missing},
        {header + "TimeOut1=100\r\n", noAddress},
        {"IPAddress=127.0.0.1\r\n", noAddress}, // outside the section
        {header + "IPAddress=127.0.0.1\r\n", {}},
        // Given, though empty: the fetch refuses it by itself, dialling nothing.
        {header + "IPAddress=\r\n", {}},
    };
    int n = 0;
    for (const auto& [content, expected] : rows) {
        const QString ini = path(QStringLiteral("case%1.ini").arg(n++));
        if (!content.isNull())
            writeFile(ini, content);
        FakeControls c;
        const SettingsFile file = named(ini);
        const std::optional<SettingsFailure> failure =
            unattendedSettingsFailure(file, LoadSettings(c, file));
        if (expected.isEmpty()) {
            EXPECT_FALSE(failure.has_value()) << content.toStdString();
            continue;
        }
        ASSERT_TRUE(failure.has_value()) << content.toStdString();
        EXPECT_EQ(failure->text, expected.arg(ini));
        EXPECT_EQ(failure->exitStatus, exitSettingsNotRead);
    }
    // The file chosen without the option keeps its defaults, as it always did.
    FakeControls c;
    const SettingsFile unnamed(path("unnamed.ini"));
    EXPECT_FALSE(unattendedSettingsFailure(unnamed, LoadSettings(c, unnamed)).has_value());
}

// "text|exit status" of the failure a load gives, worked out as nobody when run as root (root
// reads any file).
QString loadFailureAsOrdinaryUser(const SettingsFile& file, bool& skipped)
{
    return asOrdinaryUser(
        [&file] {
            FakeControls c;
            const SettingsLoad load = LoadSettings(c, file);
            QByteArray text = c.addressText.toUtf8() + '|';
            if (load.failure)
                text += load.failure->text.toUtf8() + '|' +
                        QByteArray::number(load.failure->exitStatus);
            return text;
        },
        skipped);
}

// A file that is there but cannot be read is a failure with the system's reason, and the
// window shows the defaults: never the values of another settings file.
TEST_F(NamedSettings, AFileThatCannotBeReadIsAFailureWithTheDefaults)
{
    ASSERT_TRUE(QDir().mkpath(path("config/varnok")));
    writeFile(path("config/varnok/varnok.ini"), header + "IPAddress=10.9.9.9\r\n");
    const QString start = QStringLiteral("設定ファイル「%1」を読み込めません: ");
    ASSERT_TRUE(QDir().mkpath(path("folder.ini")));
    const SettingsFile folder = named(path("folder.ini"));
    FakeControls c;
    const SettingsLoad load = LoadSettings(c, folder);
    ASSERT_TRUE(load.failure.has_value());
    EXPECT_TRUE(load.failure->text.startsWith(start.arg(folder.path)))
        << load.failure->text.toStdString();
    EXPECT_GT(load.failure->text.size(), start.arg(folder.path).size()) << "no reason given";
    EXPECT_EQ(load.failure->exitStatus, exitSettingsNotRead);
    EXPECT_EQ(c.addressText, QStringLiteral("192.168.0.1"));
    EXPECT_FALSE(load.found);

    const SettingsFile locked = named(path("locked.ini"));
    writeFile(locked.path, header + "IPAddress=127.0.0.1\r\n");
    ::chmod(QFile::encodeName(locked.path).constData(), 0);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    bool skipped = false;
    const QString got = loadFailureAsOrdinaryUser(locked, skipped);
    if (skipped)
        GTEST_SKIP() << "cannot drop to an unprivileged user here";
    EXPECT_EQ(got, QStringLiteral("192.168.0.1|") + start.arg(locked.path) +
                       qt_error_string(EACCES) + QStringLiteral("|66"));
}

// A command line that names no file gives the defaults and its own failure, and saves nowhere.
TEST_F(NamedSettings, AWrongCommandLineIsAFailureOfItsOwn)
{
    ASSERT_TRUE(QDir().mkpath(path("config/varnok")));
    writeFile(path("config/varnok/varnok.ini"), header + "IPAddress=10.9.9.9\r\n");
    const SettingsFile file = namedSettingsFile(findSettingsOption({QStringLiteral("--settings")}));
    FakeControls c;
    const SettingsLoad load = LoadSettings(c, file);
    ASSERT_TRUE(load.failure.has_value());
    EXPECT_EQ(load.failure->text, QStringLiteral("--settingsの後に設定ファイルの名前がありません"));
    EXPECT_EQ(load.failure->exitStatus, exitBadCommandLine);
    EXPECT_EQ(c.addressText, QStringLiteral("192.168.0.1"));
}

} // namespace
