// Windows: a settings file named with --settings, made with its folder for the user alone, and
// refused when it cannot be read.
#include "TempHome.h"
#include "platform/ProfileFile.h"
#include "platform/UserFolder.h"
#include "platform/WindowsPrivate.h"
#include "shell/Settings.h"
#include "shell/SettingsOption.h"

#include <windows.h>

#include <aclapi.h>
#include <sddl.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

struct Controls : SettingsControls {
    QString addressText, passwordText;
    qint32 t1 = 0, t2 = 0, debug = 0;
    bool box = false;
    QString address() const override { return addressText; }
    void setAddress(const QString& a) override { addressText = a; }
    QString password() const override { return passwordText; }
    void setPassword(const QString& p) override { passwordText = p; }
    qint32 timeOut1() const override { return t1; }
    void setTimeOut1(qint32 v) override { t1 = v; }
    qint32 timeOut2() const override { return t2; }
    void setTimeOut2(qint32 v) override { t2 = v; }
    bool savePassword() const override { return box; }
    void setSavePassword(bool b) override { box = b; }
    qint32 debugMode() const override { return debug; }
    void setDebugMode(qint32 d) override { debug = d; }
};

// The accounts that an access list lets in: "sid mask" for each allowing entry. Windows keeps the
// list as it was set; wine keeps it as the file's POSIX mode, which it shows as entries for the
// owner and SYSTEM, plus Everyone when the mode lets others in.
QStringList allowedOf(const QString& path)
{
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR sd = nullptr;
    const QString native = QDir::toNativeSeparators(path);
    if (GetNamedSecurityInfoW(reinterpret_cast<const wchar_t*>(native.utf16()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &sd) != ERROR_SUCCESS)
        return {QStringLiteral("unreadable")};
    QStringList allowed;
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        void* entry = nullptr;
        GetAce(dacl, i, &entry);
        auto* ace = static_cast<ACCESS_ALLOWED_ACE*>(entry);
        if (ace->Header.AceType != ACCESS_ALLOWED_ACE_TYPE)
            continue;
        wchar_t* sid = nullptr;
        ConvertSidToStringSidW(&ace->SidStart, &sid);
        allowed << QStringLiteral("%1 %2").arg(QString::fromWCharArray(sid)).arg(ace->Mask, 0, 16);
        LocalFree(sid);
    }
    LocalFree(sd);
    return allowed;
}

// Only the user (and the system itself) may open it, with full access for the user.
void expectTheUsersAlone(const QString& path)
{
    const QStringList allowed = allowedOf(path);
    EXPECT_TRUE(allowed.contains(currentUserSid() + QStringLiteral(" 1f01ff")))
        << path.toStdString() << ": " << allowed.join(u',').toStdString();
    for (const QString& entry : allowed)
        EXPECT_TRUE(entry.startsWith(currentUserSid() + u' ') || entry.startsWith(u"S-1-5-18 "))
            << path.toStdString() << ": " << allowed.join(u',').toStdString();
}

class NamedSettingsOnWindows : public TempHome {
protected:
    SettingsFile named(const QString& file) const
    {
        SettingsOption option;
        option.given = true;
        option.file = file;
        return namedSettingsFile(option);
    }
};

TEST_F(NamedSettingsOnWindows, TheFirstSaveMakesTheFileAndItsFoldersForTheUserAlone)
{
    ASSERT_FALSE(currentUserSid().isEmpty());
    const SettingsFile file = named(path("routers/branch1/varnok.ini"));
    EXPECT_EQ(file.path, QDir::toNativeSeparators(path("routers/branch1/varnok.ini")));
    Controls c;
    const SettingsLoad load = LoadSettings(c, file);
    EXPECT_FALSE(load.failure.has_value());
    EXPECT_EQ(c.addressText, QStringLiteral("192.168.0.1"));
    c.addressText = QStringLiteral("127.0.0.1");
    EXPECT_EQ(SaveSettings(c, file), std::nullopt);
    EXPECT_EQ(readFile(path("routers/branch1/varnok.ini")),
              QByteArray("[Setup]\r\nIPAddress=127.0.0.1\r\nSavePassword=0\r\nPassword=\r\n"
                         "TimeOut1=3000\r\nTimeOut2=500\r\nDebug=0\r\n"));
    expectTheUsersAlone(path("routers"));
    expectTheUsersAlone(path("routers/branch1"));
    expectTheUsersAlone(path("routers/branch1/varnok.ini"));
    // A folder made the ordinary way lets others in, which the check above would see.
    ASSERT_TRUE(QDir().mkpath(path("ordinary")));
    const QStringList ordinary = allowedOf(path("ordinary"));
    EXPECT_FALSE(std::all_of(ordinary.cbegin(), ordinary.cend(), [](const QString& entry) {
        return entry.startsWith(currentUserSid() + u' ') || entry.startsWith(u"S-1-5-18 ");
    })) << ordinary.join(u',').toStdString();
}

TEST_F(NamedSettingsOnWindows, ANewFileInAFolderThatWasThereIsTheUsersAloneToo)
{
    const QString ini = path("beside.ini");
    ASSERT_TRUE(writeProfileStrings(ini, "Setup", {{"IPAddress", "127.0.0.1"}}));
    expectTheUsersAlone(ini);
    EXPECT_EQ(readFile(ini), QByteArray("[Setup]\r\nIPAddress=127.0.0.1\r\n"));
}

TEST_F(NamedSettingsOnWindows, AFileThatCannotBeReadIsAFailureWithTheDefaults)
{
    ASSERT_TRUE(QDir().mkpath(path("folder.ini")));
    const QString held = path("held.ini");
    writeFile(held, "[Setup]\r\nIPAddress=127.0.0.1\r\n");
    // Another program holds it with no sharing at all.
    const QString native = QDir::toNativeSeparators(held);
    const HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(native.utf16()),
                                      GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(handle, INVALID_HANDLE_VALUE);
    for (const QString& p : {path("folder.ini"), held}) {
        const SettingsFile file = named(p);
        Controls c;
        const SettingsLoad load = LoadSettings(c, file);
        ASSERT_TRUE(load.failure.has_value()) << p.toStdString();
        const QString start = QStringLiteral("設定ファイル「%1」を読み込めません: ").arg(file.path);
        EXPECT_TRUE(load.failure->text.startsWith(start)) << load.failure->text.toStdString();
        EXPECT_GT(load.failure->text.size(), start.size());
        EXPECT_EQ(load.failure->exitStatus, exitSettingsNotRead);
        EXPECT_EQ(c.addressText, QStringLiteral("192.168.0.1"));
    }
    CloseHandle(handle);
    EXPECT_EQ(profileReadProblem(held), std::nullopt);
    EXPECT_EQ(profileReadProblem(path("missing.ini")), std::nullopt);
}

// What a folder holds, hidden and system files included: nothing is left beside the file.
QStringList entriesOf(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                  QDir::System);
}

// Each save goes through the log's replacement: the user's own access list survives it, a "%" in
// the folder's name is only a character, a read-only file is refused whole, and a name the code
// page cannot spell is refused before anything is made.
TEST_F(NamedSettingsOnWindows, TheReplacementKeepsTheFileAndRefusesWhatItCannotWrite)
{
    const struct {
        QString folder;
    } percentRows[] = {{path("pct50%")}, {path("a%db")}, {path("100% sure")}};
    for (const auto& row : percentRows) {
        SCOPED_TRACE(row.folder.toStdString());
        const SettingsFile file = named(row.folder + "/varnok.ini");
        Controls c;
        ASSERT_FALSE(LoadSettings(c, file).failure.has_value());
        for (const char* address : {"127.0.0.1", "127.0.0.2"}) {
            c.addressText = QString::fromLatin1(address);
            EXPECT_EQ(SaveSettings(c, file), std::nullopt);
            expectTheUsersAlone(file.path);
            EXPECT_EQ(entriesOf(row.folder), QStringList{"varnok.ini"});
        }
        Controls again;
        ASSERT_FALSE(LoadSettings(again, file).failure.has_value());
        EXPECT_EQ(again.addressText, QStringLiteral("127.0.0.2"));
    }

    const QString readOnly = path("read-only.ini");
    const QByteArray kept = "[Setup]\r\nIPAddress=127.0.0.1\r\n";
    writeFile(readOnly, kept);
    const std::wstring native = QDir::toNativeSeparators(readOnly).toStdWString();
    ASSERT_TRUE(SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_READONLY));
    Controls c;
    const SettingsFile readOnlyFile = named(readOnly);
    ASSERT_FALSE(LoadSettings(c, readOnlyFile).failure.has_value());
    EXPECT_EQ(c.addressText, QStringLiteral("127.0.0.1"));
    c.addressText = QStringLiteral("127.0.0.9");
    const std::optional<QString> refused = SaveSettings(c, readOnlyFile);
    ASSERT_TRUE(refused.has_value());
    EXPECT_TRUE(refused->startsWith(
        QStringLiteral("設定ファイル「%1」に書き込めません: ").arg(readOnlyFile.path)))
        << refused->toStdString();
    EXPECT_EQ(readFile(readOnly), kept);
    EXPECT_TRUE(GetFileAttributesW(native.c_str()) & FILE_ATTRIBUTE_READONLY);
    SetFileAttributesW(native.c_str(), FILE_ATTRIBUTE_NORMAL);

    // Hangul has no spelling in code page 932 (nor in 1252): the profile functions would be
    // given another name.
    const QString unspellable = path(QStringLiteral("\uD55C\uAD6D.ini"));
    const QStringList before = entriesOf(dir.path());
    const std::optional<QString> noName = SaveSettings(c, named(unspellable));
    ASSERT_TRUE(noName.has_value());
    EXPECT_TRUE(noName->contains(QDir::toNativeSeparators(unspellable))) << noName->toStdString();
    EXPECT_EQ(entriesOf(dir.path()), before);
    writeFile(unspellable, kept);
    const SettingsLoad load = LoadSettings(c, named(unspellable));
    ASSERT_TRUE(load.failure.has_value());
    EXPECT_EQ(load.failure->exitStatus, exitSettingsNotRead);
    EXPECT_EQ(c.addressText, QStringLiteral("192.168.0.1"));
    EXPECT_EQ(readFile(unspellable), kept);
}

} // namespace
