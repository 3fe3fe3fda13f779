// The main window with a settings file named by --settings: a new file made at the first close,
// and each way such a file fails a run, unattended or not. Run in a private network namespace,
// so that a run which wrongly started a fetch on the default address could reach nothing.
#include "fetch/Fetch.h"
#include "platform/Cp932.h"
#include "shell/Outcome.h"
#include "shell/SettingsOption.h"

#include "shell/SettingsTexts.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// A named file that gave no address leaves the default in the field, an address nobody chose:
// 実行 dials nothing until one is typed. A file that cannot be read says why in Japanese, in the
// status field and whole in a notice beside the window; the title names the file's folder.
TEST_F(NamedSettingsWindow, WhenTheNamedFileGaveNoAddressStartDialsNothing)
{
    const QString routers = dir.path() + "/routers";
    for (const char* name : {"folder", "fifo", "missing", "no-address"})
        ASSERT_TRUE(QDir().mkpath(routers + "/" + name));
    ASSERT_TRUE(QDir().mkpath(routers + "/folder/varnok.ini"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(routers + "/fifo/varnok.ini").constData(), 0600), 0);
    QFile f(routers + "/no-address/varnok.ini");
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("[Setup]\r\nTimeOut1=100\r\n");
    f.close();
    struct Row {
        QString file;
        QString title;  // what the caption adds
        QString reason; // the failure's reason; empty: no failure, only no address
    };
    const Row rows[] = {
        {routers + "/folder/varnok.ini", "folder", QStringLiteral("ファイルではなくフォルダです")},
        {routers + "/fifo/varnok.ini", "fifo", QStringLiteral("通常のファイルではありません")},
        {"/dev/null", "dev", QStringLiteral("通常のファイルではありません")},
        {routers + "/missing/varnok.ini", "missing", {}},
        {routers + "/no-address/varnok.ini", "no-address", {}},
    };
    const QString notGiven = QString::fromUtf8(Texts::addressNotGiven);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file.toStdString());
        auto form = makeNamedForm({"--settings", row.file});
        form->show();
        QCoreApplication::processEvents();
        EXPECT_EQ(form->windowTitle(), "Varnok Ver. 0.25 - " + row.title);
        EXPECT_EQ(ui.Edit1->text(), QStringLiteral("192.168.0.1"));
        auto* notice = form->findChild<QMessageBox*>(QStringLiteral("SettingsNotice"));
        if (row.reason.isEmpty()) {
            EXPECT_EQ(notice, nullptr);
        } else {
            const QString status =
                QStringLiteral("設定ファイル「%1」を読み込めません: ").arg(row.file) + row.reason;
            EXPECT_TRUE(ui.Edit2->text().startsWith(status)) << ui.Edit2->text().toStdString();
            ASSERT_NE(notice, nullptr);
            EXPECT_TRUE(notice->isVisible());
            EXPECT_TRUE(notice->text().startsWith(ui.Edit2->text() + "\n\n"))
                << notice->text().toStdString();
            EXPECT_TRUE(notice->text().contains(QStringLiteral("--settings")));
        }
        QTest::mouseClick(ui.Button1, Qt::LeftButton);
        EXPECT_EQ(ui.Edit2->text(), notGiven);
        EXPECT_TRUE(traceText(*form).endsWith(notGiven + "\r\n"));
        EXPECT_FALSE(traceText(*form).contains(QStringLiteral("接続")));
        EXPECT_EQ(form->fetch().FetchState(), FetchStateValue::Idle);
        EXPECT_TRUE(ui.Button1->isEnabled());
        // An address typed by the user is one given, even over the default's own text: this one
        // is refused at once here, with nothing listening on loopback.
        ui.Edit1->selectAll();
        QTest::keyClicks(ui.Edit1, QStringLiteral("127.0.0.1:1"));
        QTest::mouseClick(ui.Button1, Qt::LeftButton);
        runEventsUntil([&] { return ui.Button1->isEnabled(); }, 5000);
        EXPECT_NE(ui.Edit2->text(), notGiven);
        EXPECT_FALSE(traceText(*form).contains(notGiven)) << "the fetch began a trace of its own";
        form->close();
    }
    EXPECT_TRUE(QDir(routers + "/folder/varnok.ini").isEmpty());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(routers + "/fifo/varnok.ini").constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

// The names in a folder and below it by their bytes (Qt's listing cannot spell the ones that
// are not UTF-8), each after the folder's own path.
QList<QByteArray> namesBelow(const QByteArray& folder)
{
    QList<QByteArray> names;
    DIR* d = ::opendir(folder.constData());
    while (const dirent* entry = d ? ::readdir(d) : nullptr) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        names << "/" + name;
        for (const QByteArray& inner : namesBelow(folder + "/" + name))
            names << "/" + name + inner;
    }
    if (d)
        ::closedir(d);
    std::sort(names.begin(), names.end());
    return names;
}

QByteArray bytesOf(const QByteArray& file)
{
    QByteArray bytes(4096, '\0');
    const int fd = ::open(file.constData(), O_RDONLY);
    const ssize_t n = fd < 0 ? -1 : ::read(fd, bytes.data(), size_t(bytes.size()));
    if (fd >= 0)
        ::close(fd);
    return bytes.left(n < 0 ? 0 : n);
}

// The name's bytes as the command line had them: one that is not UTF-8 is refused at once, and
// the close writes neither it nor the text's spelling of it (r\xef\xbf\xbd1) nor anything else.
TEST_F(NamedSettingsWindow, ANameThatIsNotUtf8IsRefusedAndTheCloseWritesNothing)
{
    const QByteArray top = QFile::encodeName(dir.path());
    const QByteArray file = top + "/r\xff"
                                  "1/varnok.ini";
    const QByteArray settings = "[Setup]\r\nIPAddress=127.0.0.1\r\n";
    ASSERT_EQ(::mkdir((top + "/r\xff"
                             "1")
                          .constData(),
                      0700),
              0);
    const int fd = ::open(file.constData(), O_CREAT | O_WRONLY, 0600);
    ASSERT_EQ(::write(fd, settings.constData(), size_t(settings.size())), settings.size());
    ::close(fd);
    const QList<QByteArray> before = namesBelow(top);
    for (const QStringList& extra : {QStringList{}, QStringList{"/Auto"}}) {
        const char* const argv[] = {"varnok", "--settings", file.constData()};
        const QStringList parameters{"--settings", QString::fromLocal8Bit(file)};
        const SettingsOption option =
            findSettingsOption(parameters + extra, unspelledParameters(3, argv));
        auto form = std::make_unique<TForm1>(option.others, settingsFileOfThisStart(option));
        ui = Form1Controls(*form);
        if (extra.isEmpty()) {
            form->show();
            form->close();
        } else {
            ASSERT_TRUE(showUntilClosed(*form));
        }
        EXPECT_TRUE(ui.Edit2->text().startsWith(QStringLiteral("--settingsの名前「")))
            << ui.Edit2->text().toStdString();
        EXPECT_EQ(exitStatus(*form), 64);
        EXPECT_FALSE(traceText(*form).contains(QStringLiteral("接続")));
    }
    EXPECT_EQ(namesBelow(top), before);
    EXPECT_EQ(before, (QList<QByteArray>{"/home",
                                         "/r\xff"
                                         "1",
                                         "/r\xff"
                                         "1/varnok.ini"}));
    EXPECT_EQ(bytesOf(file), settings);
    // Qt's removal of the temporary folder cannot spell these names.
    ::unlink(file.constData());
    ::rmdir((top + "/r\xff"
                   "1")
                .constData());
}

} // namespace
