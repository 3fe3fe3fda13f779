// Loading and saving the six settings through the profile file and the per-user seal.
#include "shell/Settings.h"

#include "fetch/StatusTexts.h"
#include "platform/Cp932.h"
#include "platform/ProfileFile.h"
#include "platform/ProgramFile.h"
#include "platform/SecretBox.h"
#include "platform/UserFolder.h"
#include "shell/SettingsOption.h"
#include "shell/SettingsTexts.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#ifndef Q_OS_WIN
#include <climits>
#include <unistd.h>
#endif

namespace {

const QByteArray section = QByteArrayLiteral("Setup");
// Recognises a sealed password; a plain password from an older file never starts this way.
const QByteArray marker = sealedMarker();
// What each platform's seal starts with: a value sealed on the other one gives no password
// here rather than passing for a plain one.
const QByteArray sealedMarkersOfBoth[] = {QByteArrayLiteral("varnok-secret:v1:"),
                                          QByteArrayLiteral("varnok-dpapi:v1:")};
// The plain text keys arrive through a fixed 1,024-byte buffer.
constexpr int textBuffer = 1024;

QString loadPassword(const QString& iniPath)
{
    QByteArray stored = profileValue(iniPath, section, "Password").value_or(QByteArray());
    QByteArray plain = passwordFromStored(stored);
    QString text = Cp932::toUnicode(plain);
    wipeBytes(plain);
    wipeBytes(stored);
    return text;
}

QString shownPath(const SettingsFile& file)
{
    return QDir::toNativeSeparators(file.path);
}

// The named file's folder, made private when missing, as a first close into a new router's
// folder needs it.
bool prepareFolder(const SettingsFile& file, QString& reason)
{
    if (!file.named || QFileInfo::exists(file.path))
        return true;
    const QString folder = QFileInfo(file.path).absolutePath();
    return QFileInfo(folder).isDir() || makePrivateFolder(folder, &reason);
}

// Why a named file cannot be the source of this run's settings.
std::optional<SettingsFailure> namedFileFailure(const SettingsFile& file)
{
    if (!file.commandLineError.isEmpty())
        return SettingsFailure{file.commandLineError, exitBadCommandLine};
    if (const std::optional<QString> why = profileReadProblem(file.path))
        return SettingsFailure{QString::fromUtf8(Texts::settingsNotRead).arg(shownPath(file), *why),
                               exitSettingsNotRead};
    return std::nullopt;
}

ProfileEntries settingsEntries(const SettingsControls& controls)
{
    const bool save = controls.savePassword();
    QByteArray password = save ? Cp932::fromUnicode(controls.password()) : QByteArray();
    ProfileEntries entries{
        {"IPAddress", Cp932::fromUnicode(controls.address())},
        {"SavePassword", save ? "1" : "0"},
        {"Password", protectedPassword(password)},
        {"TimeOut1", QByteArray::number(controls.timeOut1())},
        {"TimeOut2", QByteArray::number(controls.timeOut2())},
        {"Debug", QByteArray::number(controls.debugMode())},
    };
    // A file without it stays without it: the defaults follow the program, not the file.
    if (controls.hasSshAlgorithms())
        entries.push_back({"SshAlgorithms", Cp932::fromUnicode(controls.sshAlgorithms())});
    wipeBytes(password);
    return entries;
}

} // namespace

QString settingsPathFor(const QString& executablePath)
{
    const qsizetype dot = executablePath.lastIndexOf(u'.');
    if (dot >= fileNameStart(executablePath))
        return executablePath.left(dot) + QStringLiteral(".ini");
    return executablePath + QStringLiteral(".ini");
}

QString settingsPath()
{
    const QString executable = programFilePath();
    // No path at all rather than one in the current directory.
    return executable.isEmpty() ? QString() : settingsPathFor(executable);
}

SettingsFile settingsFileFor(const QString& besideProgram)
{
    const QString folder = QFileInfo(besideProgram).path();
    if (!besideProgram.isEmpty() && programFolderTakesSettings(folder))
        return SettingsFile(besideProgram);
    SettingsFile file;
    const QString userFolder = userConfigFolder();
    if (!userFolder.isEmpty()) {
        file.path = userFolder + QStringLiteral("/varnok.ini");
        makePrivateFolder(userFolder); // a folder that cannot be made fails the save, silently
    }
    if (!besideProgram.isEmpty() && QFileInfo::exists(besideProgram))
        file.seed = besideProgram;
    file.unwritableFolder = besideProgram.isEmpty() ? QStringLiteral("?") : folder;
    return file;
}

bool currentFolderIsSpelled()
{
#ifndef Q_OS_WIN
    char buffer[PATH_MAX];
    if (!::getcwd(buffer, sizeof buffer))
        return false;
    return QFile::encodeName(QDir::currentPath()) == QByteArray(buffer);
#else
    return true;
#endif
}

SettingsFile namedSettingsFile(const SettingsOption& option)
{
    SettingsFile file;
    file.named = true;
    file.commandLineError = option.error;
    // Made absolute once: the profile functions would look for a bare name in the Windows
    // folder, and the trace names the file whatever the folder.
    if (option.error.isEmpty())
        file.path = QDir::toNativeSeparators(QFileInfo(option.file).absoluteFilePath());
    if (!file.path.isEmpty() && QFileInfo(option.file).isRelative() && !currentFolderIsSpelled()) {
        file.commandLineError = QString::fromUtf8(Texts::settingsNameNotText).arg(file.path);
        file.path.clear();
    }
    return file;
}

SettingsFile settingsFileOfThisStart(const SettingsOption& option)
{
    return option.given ? namedSettingsFile(option) : settingsFileFor(settingsPath());
}

QString fileBesideSettings(const SettingsFile& file, const QString& name)
{
    if (file.path.isEmpty())
        return {};
    return QDir::toNativeSeparators(QFileInfo(file.path).absoluteDir().filePath(name));
}

QString namedSettingsFolder(const SettingsFile& file)
{
    if (!file.named || file.path.isEmpty())
        return {};
    const QDir folder = QFileInfo(file.path).absoluteDir();
    // The root has no name of its own: its path is its name.
    return folder.isRoot() ? QDir::toNativeSeparators(folder.path()) : folder.dirName();
}

QList<QByteArray> settingsTraceLines(const SettingsFile& file)
{
    if (file.named && file.path.isEmpty())
        return {Cp932::fromUnicode(QStringLiteral("設定ファイル: なし"))};
    QList<QByteArray> lines{Cp932::fromUnicode(QStringLiteral("設定ファイル: ") + file.path)};
    if (file.named)
        lines << Cp932::fromUnicode(QFileInfo::exists(file.path)
                                        ? QStringLiteral("(--settingsで指定)")
                                        : QStringLiteral("(--settingsで指定、まだありません)"));
    if (!file.unwritableFolder.isEmpty())
        lines << Cp932::fromUnicode(QStringLiteral("(プログラムのフォルダ %1 に書き込めないため)")
                                        .arg(file.unwritableFolder));
    if (!file.seed.isEmpty() && !QFileInfo::exists(file.path))
        lines << Cp932::fromUnicode(QStringLiteral("読み込み元: ") + file.seed);
    return lines;
}

QByteArray protectedPassword(const QByteArray& password)
{
    if (password.isEmpty())
        return {};
    std::optional<QByteArray> sealed = protectSecret(password);
    if (!sealed)
        return {};
    return marker + sealed->toBase64();
}

QByteArray passwordFromStored(const QByteArray& stored)
{
    if (!stored.startsWith(marker)) {
        for (const QByteArray& other : sealedMarkersOfBoth) {
            if (stored.startsWith(other))
                return {};
        }
        return stored.left(textBuffer - 1);
    }
    auto decoded = QByteArray::fromBase64Encoding(stored.mid(marker.size()),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return {};
    return unprotectSecret(*decoded).value_or(QByteArray());
}

// The check box must be set before the password is looked at: the password is read only when
// the box is ticked at that moment.
SettingsLoad LoadSettings(SettingsControls& controls, const SettingsFile& file)
{
    SettingsLoad load;
    QString iniPath = file.seed.isEmpty() || QFileInfo::exists(file.path) ? file.path : file.seed;
    if (file.named)
        load.failure = namedFileFailure(file);
    if (load.failure)
        iniPath.clear(); // the defaults, as from a missing file: never another file's values
    load.found = !iniPath.isEmpty() && QFileInfo::exists(iniPath);
    load.addressFound = load.found && profileValue(iniPath, section, "IPAddress").has_value();
    load.addressOnlyDefault = file.named && !load.addressFound;
    controls.setAddress(
        Cp932::toUnicode(profileString(iniPath, section, "IPAddress", "192.168.0.1", textBuffer)));
    if (profileInt(iniPath, section, "SavePassword", 0) != 0)
        controls.setSavePassword(true);
    if (controls.savePassword())
        controls.setPassword(loadPassword(iniPath));
    controls.setTimeOut1(profileInt(iniPath, section, "TimeOut1", 3000));
    controls.setTimeOut2(profileInt(iniPath, section, "TimeOut2", 500));
    controls.setDebugMode(profileInt(iniPath, section, "Debug", 0));
    if (load.found) {
        if (const std::optional<QByteArray> algorithms =
                profileValue(iniPath, section, "SshAlgorithms"))
            controls.setSshAlgorithms(Cp932::toUnicode(*algorithms));
    }
    return load;
}

std::optional<SettingsFailure> unattendedSettingsFailure(const SettingsFile& file,
                                                         const SettingsLoad& load)
{
    if (!file.named || load.failure)
        return load.failure;
    if (!load.found)
        return SettingsFailure{QString::fromUtf8(Texts::settingsMissing).arg(shownPath(file)),
                               exitSettingsNotRead};
    if (!load.addressFound)
        return SettingsFailure{
            QString::fromUtf8(Texts::settingsWithoutAddress).arg(shownPath(file)),
            exitSettingsNotRead};
    return std::nullopt;
}

// The close must go ahead whatever happens here, so nothing is raised out of this function.
std::optional<QString> SaveSettings(const SettingsControls& controls, const SettingsFile& file,
                                    QStringList* notes)
{
    QString reason;
    try {
        QStringList kept;
        const bool written =
            prepareFolder(file, reason) &&
            writeProfileStrings(file.path, section, settingsEntries(controls), &reason, &kept);
        for (const QString& note : kept) {
            if (notes)
                *notes << QStringLiteral("設定ファイル「%1」: %2").arg(shownPath(file), note);
        }
        if (written)
            return std::nullopt;
    } catch (const std::exception& e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        reason = QCoreApplication::translate("Settings", "unknown failure");
    }
    return QString::fromUtf8(Texts::settingsNotWritten).arg(shownPath(file), reason);
}
