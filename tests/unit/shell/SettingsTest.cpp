// Settings load and save against fake controls: the edge cases as one table, the sealed password.
#include "shell/Settings.h"
#include "FakeControls.h"
#include "TempHome.h"
#include "platform/Cp932.h"
#include "platform/SecretBox.h"
#include "shell/NumberField.h"

#include <QCoreApplication>
#include <QProcess>
#include <cstdio>
#include <functional>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A copy of this binary started with this variable prints its settings path and ends; with
// "deleted" it first removes its own file, as a rebuild under a running program does.
[[maybe_unused]] const bool printedSettingsPath = [] {
    // This runs while the globals are initialised, before main, so a child copy answers without
    // running a test or making a QCoreApplication; settingsPath() has to work that early.
    const QByteArray how = qgetenv("VARNOK_PRINT_SETTINGS_PATH");
    if (how.isEmpty())
        return false;
    // Once the file is gone, Linux shows the link's target with " (deleted)" at its end, and the
    // settings path has to come out right in spite of it.
    if (how == "deleted")
        ::unlink(
            QFile::encodeName(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).constData());
    std::fputs(settingsPath().toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
    // _Exit runs no destructors and does not flush stdio, so the fflush before it is what gets the
    // path into the parent's pipe.
    std::_Exit(0);
}();

const QByteArray marker = "varnok-secret:v1:";

// What the controls hold straight after a load, before a case's action changes them; box is the
// SavePassword tick.
struct Shown {
    QString address;
    bool box;
    QString password;
    qint32 timeOut1, timeOut2, debug;
};

// The checks carry no case name, so a caller looping over a table sets SCOPED_TRACE first. EXPECT
// rather than ASSERT lets one run report several wrong fields.
void expectShown(const FakeControls& c, const Shown& s)
{
    EXPECT_EQ(c.addressText, s.address);
    EXPECT_EQ(c.box, s.box);
    EXPECT_EQ(c.passwordText, s.password);
    EXPECT_EQ(c.timeOut1(), s.timeOut1);
    EXPECT_EQ(c.timeOut2(), s.timeOut2);
    EXPECT_EQ(c.debug, s.debug);
}

// "{sealed:text}" in a file (text in UTF-8) stands for the text sealed with the current key.
QByteArray sealPlaceholders(QByteArray file)
{
    // A sealed value depends on the key of the running test, so the table cannot hold one
    // literally. The search resumes at the same offset because the sealed text put there holds no
    // "{sealed:".
    for (qsizetype at = file.indexOf("{sealed:"); at >= 0; at = file.indexOf("{sealed:", at)) {
        const qsizetype end = file.indexOf('}', at);
        // 8 is the length of "{sealed:". For "{sealed:pw}" the brace lies at at + 10, which leaves
        // 2 bytes, "pw". The first '}' ends the text, so a password in the table cannot contain
        // one.
        const QString text = QString::fromUtf8(file.mid(at + 8, end - at - 8));
        // Sealing takes the CP932 bytes of a password, hence the conversion from the table's UTF-8
        // first.
        file.replace(at, end + 1 - at, protectedPassword(Cp932::fromUnicode(text)));
    }
    return file;
}

// The base64 alphabet with its padding sign. CR is not in it, so a run of these characters stops
// at the end of the ini line.
bool isBase64(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

// The other way round: every sealed value in a saved file shown as "{sealed:text}".
QByteArray showSealed(QByteArray file)
{
    // Searching from at + 1 moves the loop past the start of the text just put in, so it makes
    // progress whatever the opened password holds.
    for (qsizetype at = file.indexOf(marker); at >= 0; at = file.indexOf(marker, at + 1)) {
        qsizetype end = at + marker.size();
        while (end < file.size() && isBase64(file[end]))
            ++end;
        // The file's bytes are opened to CP932 and turned into UTF-8, so the result compares equal
        // to a literal such as "{sealed:パスワード}" in the table.
        const QByteArray plain = passwordFromStored(file.mid(at, end - at));
        file.replace(at, end - at, "{sealed:" + Cp932::toUnicode(plain).toUtf8() + '}');
    }
    return file;
}

class Settings : public TempHome {
protected:
    QString ini() const { return path(QStringLiteral("varnok.ini")); }
    // Starts from fresh FakeControls, so what a test sees comes from the file and the defaults,
    // not from an earlier load.
    FakeControls loaded() const
    {
        FakeControls c;
        LoadSettings(c, ini());
        return c;
    }
};

const QByteArray header = "[Setup]\r\n";
// The three numbers at their defaults, in the order a save adds them when the file lacks them. A
// case that sets one of them in the file, or changes a number field, spells the lines out instead.
const QByteArray tail = "TimeOut1=3000\r\nTimeOut2=500\r\nDebug=0\r\n";
const QString defaultAddress = QStringLiteral("192.168.0.1");

// One trip: before is written, loaded and compared with shown, then action plays the user, and the
// saved file must equal after. Both file texts may use the "{sealed:text}" form.
struct Case {
    const char* name;
    std::optional<QByteArray> before; // nothing: no settings file
    std::function<void(FakeControls&)> action;
    Shown shown;
    // Compared as a whole file, so the order of keys, the CR LF ends and lines the program does
    // not own count too.
    QByteArray after;
};

// The expected files follow one rule: a key already there is changed in its place, a missing one
// is added in the order IPAddress, SavePassword, Password, TimeOut1, TimeOut2, Debug. A file
// holding SavePassword and Password thus gets IPAddress after them, then the numbers.
TEST_F(Settings, EdgeCasesFromFileToWindowToFile)
{
    // Longer than the 1023 characters a plain value keeps on loading, so the cut shows in the
    // address field.
    const QByteArray longAddress(1500, '1');
    const auto none = [](FakeControls&) {};
    const Case cases[] = {
        {"no settings file",
         std::nullopt,
         none,
         {defaultAddress, false, "", 3000, 500, 0},
         header + "IPAddress=192.168.0.1\r\nSavePassword=0\r\nPassword=\r\n" + tail},
        {"SavePassword 2 ticks, an older plain password comes back sealed",
         header + "SavePassword=2\r\nPassword=pw\r\n",
         none,
         {defaultAddress, true, "pw", 3000, 500, 0},
         header + "SavePassword=1\r\nPassword={sealed:pw}\r\nIPAddress=192.168.0.1\r\n" + tail},
        {"SavePassword 0: the password is not read and is erased",
         header + "IPAddress=10.0.0.1\r\nSavePassword=0\r\nPassword=secret\r\n",
         none,
         {"10.0.0.1", false, "", 3000, 500, 0},
         header + "IPAddress=10.0.0.1\r\nSavePassword=0\r\nPassword=\r\n" + tail},
        {"unticking erases a sealed password",
         header + "SavePassword=1\r\nPassword={sealed:pw}\r\n",
         [](FakeControls& c) { c.box = false; },
         {defaultAddress, true, "pw", 3000, 500, 0},
         header + "SavePassword=0\r\nPassword=\r\nIPAddress=192.168.0.1\r\n" + tail},
        {"a sealed value that cannot be opened: empty field, box stays ticked",
         header + "SavePassword=1\r\nPassword=varnok-secret:v1:AAAA\r\n",
         none,
         {defaultAddress, true, "", 3000, 500, 0},
         header + "SavePassword=1\r\nPassword=\r\nIPAddress=192.168.0.1\r\n" + tail},
        {"a typed password is sealed",
         std::nullopt,
         [](FakeControls& c) {
             // Without the tick the typed password would be saved as an empty value, as the
             // unticking case shows.
             c.box = true;
             c.passwordText = QStringLiteral("パスワード");
         },
         {defaultAddress, false, "", 3000, 500, 0},
         header + "IPAddress=192.168.0.1\r\nSavePassword=1\r\nPassword={sealed:パスワード}\r\n" +
             tail},
        {"ticked with no password writes it empty",
         std::nullopt,
         [](FakeControls& c) { c.box = true; },
         {defaultAddress, false, "", 3000, 500, 0},
         header + "IPAddress=192.168.0.1\r\nSavePassword=1\r\nPassword=\r\n" + tail},
        {"zero and negative waits stay, Debug is written back",
         header + "TimeOut1=-5\r\nTimeOut2=0\r\nDebug=-1\r\n",
         none,
         {defaultAddress, false, "", -5, 0, -1},
         header +
             "TimeOut1=-5\r\nTimeOut2=0\r\nDebug=-1\r\nIPAddress=192.168.0.1\r\nSavePassword=0\r\n"
             "Password=\r\n"},
        {"integers that are not plain numbers",
         header + "TimeOut1=12abc\r\nTimeOut2=abc\r\nDebug=\r\n",
         none,
         {defaultAddress, false, "", 12, 0, 0},
         header +
             "TimeOut1=12\r\nTimeOut2=0\r\nDebug=0\r\nIPAddress=192.168.0.1\r\nSavePassword=0\r\n"
             "Password=\r\n"},
        {"number fields holding no whole number save 0",
         std::nullopt,
         [](FakeControls& c) {
             // A field is stricter than the file: "12.5" here saves 0, while "12abc" read from a
             // file gives its leading 12.
             c.spin1 = QStringLiteral("12.5");
             c.spin2 = QStringLiteral("abc");
         },
         {defaultAddress, false, "", 3000, 500, 0},
         header +
             "IPAddress=192.168.0.1\r\nSavePassword=0\r\nPassword=\r\nTimeOut1=0\r\nTimeOut2=0\r\n"
             "Debug=0\r\n"},
        {"a long address arrives cut, a longer typed one is saved whole",
         header + "IPAddress=" + longAddress + "\r\n",
         [](FakeControls& c) { c.addressText = QString(2000, u'2'); },
         {QString(1023, u'1'), false, "", 3000, 500, 0},
         header + "IPAddress=" + QByteArray(2000, '2') + "\r\nSavePassword=0\r\nPassword=\r\n" +
             tail},
        {"names without case; other sections and comments survive",
         "; kept\r\n[Other]\r\nIPAddress=9.9.9.9\r\n[setup]\r\nipaddress = \"10.0.0.2\"\r\n"
         "debug=1\r\n; note\r\n",
         none,
         {"10.0.0.2", false, "", 3000, 500, 1},
         "; kept\r\n[Other]\r\nIPAddress=9.9.9.9\r\n[setup]\r\nipaddress=10.0.0.2\r\ndebug=1\r\n"
         "; note\r\nSavePassword=0\r\nPassword=\r\nTimeOut1=3000\r\nTimeOut2=500\r\n"},
        {"an older plain password arrives cut like any text",
         header + "SavePassword=1\r\nPassword=" + QByteArray(1500, 'p') + "\r\n",
         none,
         {defaultAddress, true, QString(1023, u'p'), 3000, 500, 0},
         header + "SavePassword=1\r\nPassword={sealed:" + QByteArray(1023, 'p') +
             "}\r\nIPAddress=192.168.0.1\r\n" + tail},
        {"a CP932 address",
         header + cp932Text("IPAddress=ルータ") + "\r\n",
         none,
         {QStringLiteral("ルータ"), false, "", 3000, 500, 0},
         header + cp932Text("IPAddress=ルータ") + "\r\nSavePassword=0\r\nPassword=\r\n" + tail},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one folder, so the file of the row before has to go; otherwise a case
        // without a settings file would load that one.
        QFile::remove(ini());
        if (c.before)
            writeFile(ini(), sealPlaceholders(*c.before));
        FakeControls controls = loaded();
        // Compared before the action runs: the unticking case expects a ticked box here and
        // SavePassword=0 in the file.
        expectShown(controls, c.shown);
        c.action(controls);
        SaveSettings(controls, ini());
        // A save that wrote nothing shows up as "(no file)" in the failure message, distinct from
        // an empty file.
        EXPECT_EQ(showSealed(readFile(ini()).value_or("(no file)")), c.after);
    }
}

TEST_F(Settings, PlainPasswordIsUpgradedAndTheNextStartShowsIt)
{
    writeFile(ini(), header + "IPAddress=127.0.0.1\r\nSavePassword=1\r\nPassword=older-pw\r\n");
    // No control is touched between load and save: starting and saving once is enough to replace
    // the plain password.
    SaveSettings(loaded(), ini());
    const QByteArray file = readFile(ini()).value_or("");
    EXPECT_FALSE(file.contains("older-pw"));
    EXPECT_TRUE(file.contains("Password=" + marker));
    // The second load reads the sealed value with the same key, as a later start by the same user
    // would.
    FakeControls second = loaded();
    EXPECT_TRUE(second.box);
    EXPECT_EQ(second.passwordText, QStringLiteral("older-pw"));
}

TEST_F(Settings, SealedValuesThatCannotBeOpenedGiveAnEmptyField)
{
    const QByteArray good = protectedPassword("secret");
    // An assertion that stops the test, since the next lines change a character behind the marker
    // and would have nothing to work on if sealing had failed.
    ASSERT_TRUE(good.startsWith(marker));
    QByteArray flipped = good;
    // 'A' becomes 'B' and anything else becomes 'A', so the character does change yet stays within
    // base64: the value still decodes, but to other bytes.
    flipped[marker.size() + 10] = flipped[marker.size() + 10] == 'A' ? 'B' : 'A';
    // The last one was sealed by the Windows build (DPAPI): no password here either.
    const QByteArray values[] = {flipped,
                                 good.chopped(4),
                                 marker + "!!!!",
                                 marker,
                                 marker + " " + good.mid(marker.size()),
                                 "varnok-dpapi:v1:" + QByteArray(60, 'x').toBase64()};
    // The values are damaged, cut by four characters, not base64, the marker alone, a space after
    // the marker, and another marker. The tick has to survive each of them, since it is stored
    // apart from the password.
    for (const QByteArray& v : values) {
        writeFile(ini(), header + "SavePassword=1\r\nPassword=" + v + "\r\n");
        FakeControls c = loaded();
        EXPECT_TRUE(c.box) << v.constData();
        EXPECT_EQ(c.passwordText, QString()) << v.constData();
    }
    // The unharmed value is used here, so the empty field below can come only from the change of
    // key and not from damage.
    writeFile(ini(), header + "SavePassword=1\r\nPassword=" + good + "\r\n");
    useConfig(QStringLiteral("another-user"));
    FakeControls other = loaded();
    EXPECT_TRUE(other.box);
    EXPECT_EQ(other.passwordText, QString()) << "sealed with another key";
}

TEST_F(Settings, TheFileNeverHoldsThePasswordInClear)
{
    // None of them could turn up inside the base64 text by chance.
    const QString passwords[] = {QStringLiteral("pw-1"), QStringLiteral("パスワード"),
                                 QString(1500, u'x'), QStringLiteral(" a b=c;d ")};
    // The passwords cover plain ASCII, double-byte text, a length past the 1023 cut for plain
    // values, and outer spaces with '=' and ';', which carry meaning in an ini file.
    for (const QString& password : passwords) {
        FakeControls c;
        c.box = true;
        c.passwordText = password;
        SaveSettings(c, ini());
        const QByteArray file = readFile(ini()).value_or("");
        // 11 is the length of "\r\nPassword=". The leading CR LF keeps the search from stopping
        // inside "SavePassword=", and the split at CR cuts off the rest of the file.
        const QByteArray line = file.mid(file.indexOf("\r\nPassword=") + 11).split('\r').first();
        // Searched as CP932 bytes, the form a plain password would have in this file; a UTF-8
        // search would miss "パスワード".
        EXPECT_FALSE(file.contains(Cp932::fromUnicode(password)));
        EXPECT_TRUE(line.startsWith(marker));
        // The range starts above the space, so the value holds nothing that trimming blanks around
        // an ini value could remove.
        for (char ch : line)
            EXPECT_TRUE(ch >= 0x21 && ch <= 0x7E) << "printable ASCII only";
        EXPECT_EQ(loaded().passwordText, password) << "reading never cuts a sealed value";
    }
}

TEST_F(Settings, RefusedKeyWritesTheFieldEmptyRatherThanInClear)
{
    // Sealing once makes sure the key file exists, so the chmod below has something to change and
    // the refusal comes from its mode.
    ASSERT_FALSE(protectedPassword("x").isEmpty());
    // 0644 lets the group and others read the key, and a key open like that must not be used for
    // sealing.
    ASSERT_EQ(::chmod(QFile::encodeName(userKeyPath()).constData(), 0644), 0);
    FakeControls c;
    c.box = true;
    c.passwordText = QStringLiteral("secret");
    SaveSettings(c, ini());
    const QByteArray file = readFile(ini()).value_or("");
    // The tick is saved as set, so only the password is lost and the user's choice remains.
    EXPECT_TRUE(file.contains("\r\nSavePassword=1\r\nPassword=\r\n"));
    EXPECT_FALSE(file.contains("secret"));
}

// As root a read-only folder is still writable, so the save runs as nobody in a child, which
// succeeds when the save reports that it failed.
bool saveFailsAsNobody(const FakeControls& c, const QString& ini, bool& skipped)
{
    // The child works on its own copy of the controls and can answer only by its exit status. It
    // leaves through _Exit, so it neither goes on with the parent's tests nor runs destructors
    // that would clean up the parent's folder.
    pid_t pid = ::fork();
    if (pid == 0) {
        // The order matters: once the user id is given up, the process may no longer change its
        // groups. Setting the real, effective and saved ids together leaves no way back to root.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
            ::setresuid(65534, 65534, 65534) != 0)
            std::_Exit(77);
        const std::optional<QString> failure = SaveSettings(c, ini);
        const QString expected = QStringLiteral("設定ファイル「%1」に書き込めません: ").arg(ini);
        // 0 means the save failed with the expected message, 1 that it succeeded or said something
        // else, and 77 above that the ids could not be changed.
        std::_Exit(failure && failure->startsWith(expected) ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child ended by a signal counts neither as skipped nor as a success.
    skipped = WIFEXITED(status) && WEXITSTATUS(status) == 77;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A file that cannot be written stays as it was, and the save says so with the file and the
// system's reason; nothing is raised.
TEST_F(Settings, UnwritableSettingsAreReportedAndLeftWhole)
{
    FakeControls c;
    c.addressText = QStringLiteral("127.0.0.2");
    writeFile(path("plain-file"), "x");
    // A missing folder and a plain file in a folder's place stop root as well, so these two need
    // no change of user.
    for (const QString& p : {path("missing/varnok.ini"), path("plain-file/varnok.ini")}) {
        const std::optional<QString> failure = SaveSettings(c, p);
        // Has to stop the test when there is no message, as the lines below dereference it.
        ASSERT_TRUE(failure.has_value()) << qPrintable(p);
        const QString start = QStringLiteral("設定ファイル「%1」に書き込めません: ").arg(p);
        EXPECT_TRUE(failure->startsWith(start)) << qPrintable(*failure);
        EXPECT_GT(failure->size(), start.size()) << "no reason given";
        EXPECT_FALSE(QFileInfo::exists(p));
    }
    // The same controls save without complaint to a good path, so the failures above come from the
    // paths.
    EXPECT_EQ(SaveSettings(c, ini()), std::nullopt);
    const QByteArray old = header + "IPAddress=127.0.0.1\r\n";
    const QString folder = path("read-only");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Written before the modes are changed, because a 0555 folder takes no new file. The outer
    // folder is opened to 0755 so that another user can reach this one; folder and file are both
    // closed, which stops replacing the file as well as writing into it.
    writeFile(folder + "/varnok.ini", old);
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    ::chmod(QFile::encodeName(folder).constData(), 0555);
    ::chmod(QFile::encodeName(folder + "/varnok.ini").constData(), 0444);
    if (::geteuid() != 0) {
        EXPECT_TRUE(SaveSettings(c, folder + "/varnok.ini").has_value());
    } else {
        bool skipped = false;
        EXPECT_TRUE(saveFailsAsNobody(c, folder + "/varnok.ini", skipped));
        if (skipped)
            GTEST_SKIP() << "cannot drop to an unprivileged user here";
    }
    // The full comparison shows that the failed save neither emptied nor shortened the file. The
    // chmod after it returns write permission, without which an ordinary user could not delete the
    // folder's content.
    EXPECT_EQ(readFile(folder + "/varnok.ini"), old);
    ::chmod(QFile::encodeName(folder).constData(), 0755);
}

TEST(SettingsPath, ExtensionBecomesIni)
{
    // What follows the last dot of the last path part is replaced: "varnok.tar.gz" loses just
    // ".gz", a dot in a folder name is ignored, ".hidden" counts as extension from its first
    // character, and an empty file name gives ".ini".
    const std::pair<const char*, const char*> cases[] = {
        {"build/varnok", "build/varnok.ini"},
        {"/opt/x.y/varnok", "/opt/x.y/varnok.ini"},
        {"/a/varnok.bin", "/a/varnok.ini"},
        {"/a/varnok.tar.gz", "/a/varnok.tar.ini"},
        {"/a/.hidden", "/a/.ini"},
        {"/a/b./", "/a/b./.ini"},
    };
    for (const auto& [exe, ini] : cases)
        EXPECT_EQ(settingsPathFor(QString::fromUtf8(exe)), QString::fromUtf8(ini)) << exe;
}

// Starts the program with the variable that makes it print its path and end. A failed start or a
// timeout gives an empty string, which equals none of the expected paths.
QString runCopy(const QString& program, const QString& folder, const QString& how)
{
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("VARNOK_PRINT_SETTINGS_PATH"), how);
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(folder);
    p.start(program, {});
    return p.waitForFinished(60000) ? QString::fromLocal8Bit(p.readAllStandardOutput()) : QString();
}

TEST_F(Settings, PathIsBesideTheRunningCopyWhateverTheCurrentFolder)
{
    ASSERT_TRUE(QDir().mkpath(path("copy")));
    const QString copy = path("copy/varnok.bin");
    const QString bare = path("copy/varnok");
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    // A second copy, because the "deleted" run removes its own file and must not take the link's
    // target with it.
    ASSERT_TRUE(QFile::copy(copy, bare));
    ASSERT_TRUE(QFile::link(copy, path("link-to-copy")));
    // Started through a link in another folder and with a third one as working directory, so
    // neither of those may decide where the settings lie.
    EXPECT_EQ(runCopy(path("link-to-copy"), path("home"), "1"), path("copy/varnok.ini"));
    // The name without a dot matters: "varnok (deleted)" would become "varnok (deleted).ini",
    // whereas in "varnok.bin (deleted)" the suffix would vanish along with the extension and hide
    // the mistake.
    EXPECT_EQ(runCopy(bare, path("home"), "deleted"), path("copy/varnok.ini"));
    // Confirms that the copy did remove itself, so the path above was found with the file gone.
    EXPECT_FALSE(QFile::exists(bare));
}

} // namespace
