// The main window with a settings file named by --settings: a new file made at the first close,
// and each way such a file fails a run, unattended or not. Run in a private network namespace,
// so that a run which wrongly started a fetch on the default address could reach nothing.
#include "fetch/Fetch.h"
#include "platform/Cp932.h"
#include "shell/Outcome.h"
#include "shell/SettingsOption.h"

#include <QDir>
#include <QFileInfo>
#include <QSignalSpy>
#include <sys/stat.h>

#include "MainWindowFixture.h"

namespace {

class NamedSettingsWindow : public MainWindow {
protected:
    std::unique_ptr<TForm1> makeNamedForm(const QStringList& commandLine)
    {
        const SettingsOption option = findSettingsOption(commandLine);
        auto form = std::make_unique<TForm1>(option.others, settingsFileOfThisStart(option));
        ui = Form1Controls(*form);
        return form;
    }
    static unsigned modeOf(const QString& file)
    {
        struct stat st {};
        return ::stat(QFile::encodeName(file).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }
    // Shows the window and lets its queued work run until it has closed, or a bound has passed.
    static bool showUntilClosed(TForm1& form)
    {
        QSignalSpy closed(&form, &TForm1::closed);
        form.show();
        return runEventsUntil([&] { return closed.count() > 0; }, 5000);
    }
    QString traceText(TForm1& form) const { return Cp932::toUnicode(form.trace().text()); }
};

TEST_F(NamedSettingsWindow, AMissingFileOpensOnTheDefaultsAndTheFirstCloseMakesIt)
{
    const QString file = dir.path() + "/routers/branch1/varnok.ini";
    auto form = makeNamedForm({"--settings", file});
    form->show();
    EXPECT_EQ(ui.Edit1->text(), QStringLiteral("192.168.0.1"));
    EXPECT_EQ(ui.SpinEdit1->value(), 3000);
    EXPECT_EQ(ui.SpinEdit2->value(), 500);
    EXPECT_TRUE(ui.Edit2->text().isEmpty());
    EXPECT_EQ(form->fetch().FetchState(), FetchStateValue::Idle);
    EXPECT_EQ(
        traceText(*form),
        QStringLiteral("設定ファイル: %1\r\n(--settingsで指定、まだありません)\r\n").arg(file));
    EXPECT_EQ(form->settingsFile().path, file);
    ui.Edit1->setText(QStringLiteral("127.0.0.1"));
    form->close();
    EXPECT_FALSE(form->settingsFailure().has_value());
    EXPECT_EQ(exitStatus(*form), 0);
    EXPECT_EQ(readFileBytes(file), QByteArray("[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=0\r\n"
                                              "Password=\r\nTimeOut1=3000\r\nTimeOut2=500\r\n"
                                              "Debug=0\r\n"));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(dir.path() + "/routers/branch1"), 0700u);
    EXPECT_EQ(modeOf(dir.path() + "/routers"), 0700u);
    EXPECT_FALSE(QFileInfo::exists(ini)); // the file chosen without the option stays untouched
}

// Unattended, each of these ends the run at its first show with the failure in the status field
// and the trace, before a fetch could start, and nothing is written.
TEST_F(NamedSettingsWindow, AnUnattendedRunThatCannotUseItsFileEndsBeforeItDials)
{
    const QString missing = dir.path() + "/routers/none/varnok.ini";
    const QString folder = dir.path() + "/folder.ini";
    const QString noAddress = dir.path() + "/no-address.ini";
    ASSERT_TRUE(QDir().mkpath(folder));
    const QByteArray noAddressText = "[Setup]\r\nTimeOut1=100\r\n";
    QFile f(noAddress);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(noAddressText);
    f.close();
    struct Row {
        QStringList commandLine;
        QString status; // the start of it
        int exitStatus;
    };
    const Row rows[] = {
        {{"/Auto", "--settings", missing},
         QStringLiteral("設定ファイル「%1」がありません").arg(missing),
         66},
        {{"--settings=" + folder, "/auto"},
         QStringLiteral("設定ファイル「%1」を読み込めません: ").arg(folder),
         66},
        {{"--settings", noAddress, "/AUTO"},
         QStringLiteral("設定ファイル「%1」にIPAddressがありません").arg(noAddress),
         66},
        {{"--settings", "/Auto"},
         QStringLiteral("--settingsの後に設定ファイルの名前がありません"),
         64},
        {{"--settings=a", "--settings=b", "/Auto"},
         QStringLiteral("--settingsが2回指定されています"),
         64},
    };
    for (const Row& row : rows) {
        const std::string name = row.commandLine.join(u' ').toStdString();
        auto form = makeNamedForm(row.commandLine);
        ASSERT_TRUE(showUntilClosed(*form)) << name;
        EXPECT_EQ(form->AutoMode, 1) << name;
        EXPECT_TRUE(ui.Label10->isVisibleTo(form.get())) << name;
        EXPECT_TRUE(ui.Edit2->text().startsWith(row.status)) << ui.Edit2->text().toStdString();
        EXPECT_TRUE(traceText(*form).endsWith(ui.Edit2->text() + "\r\n")) << name;
        EXPECT_FALSE(traceText(*form).contains(QStringLiteral("接続"))) << name;
        EXPECT_FALSE(form->log().merged()) << name;
        EXPECT_EQ(exitStatus(*form), row.exitStatus) << name;
    }
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/routers"));
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_EQ(readFileBytes(noAddress), noAddressText);
    EXPECT_FALSE(QFileInfo::exists(ini));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + "/config/varnok/varnok.ini"));
}

// In the window a file that cannot be read is said at once; the window works on the defaults and
// the close writes nothing over the file.
TEST_F(NamedSettingsWindow, InTheWindowAFileThatCannotBeReadIsSaidAndLeftAlone)
{
    const QString folder = dir.path() + "/folder.ini";
    ASSERT_TRUE(QDir().mkpath(folder));
    auto form = makeNamedForm({"--settings", folder});
    form->show();
    const QString start = QStringLiteral("設定ファイル「%1」を読み込めません: ").arg(folder);
    EXPECT_TRUE(ui.Edit2->text().startsWith(start)) << ui.Edit2->text().toStdString();
    EXPECT_TRUE(ui.Button1->isEnabled());
    EXPECT_EQ(form->AutoMode, 0);
    EXPECT_EQ(traceText(*form), QStringLiteral("設定ファイル: %1\r\n(--settingsで指定)\r\n%2\r\n")
                                    .arg(folder, ui.Edit2->text()));
    form->close();
    EXPECT_EQ(exitStatus(*form), 66);
    EXPECT_TRUE(QFileInfo(folder).isDir());
    EXPECT_TRUE(QDir(folder).isEmpty());
}

// A named file that cannot be written at the close fails the run; the close still goes ahead.
TEST_F(NamedSettingsWindow, ANamedFileThatCannotBeWrittenAtTheCloseFailsTheRun)
{
    const QString file = dir.path() + "/branch1.ini";
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Setup]\r\nIPAddress=127.0.0.1\r\n");
    f.close();
    auto form = makeNamedForm({"--settings", file});
    form->show();
    EXPECT_EQ(ui.Edit1->text(), QStringLiteral("127.0.0.1"));
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkdir(file)); // a folder where the file should be
    QSignalSpy closed(form.get(), &TForm1::closed);
    form->close();
    EXPECT_EQ(closed.count(), 1);
    const QString start = QStringLiteral("設定ファイル「%1」に書き込めません: ").arg(file);
    EXPECT_TRUE(ui.Edit2->text().startsWith(start)) << ui.Edit2->text().toStdString();
    EXPECT_TRUE(traceText(*form).endsWith(ui.Edit2->text() + "\r\n"));
    ASSERT_TRUE(form->settingsFailure().has_value());
    EXPECT_EQ(exitStatus(*form), 73);
}

} // namespace
