// The settings file, named on the command line, beside the program or in the user's folder:
// loaded by FormCreate, saved by FormClose.
#pragma once

#include "fetch/FetchFields.h"

#include <QList>
#include <QString>
#include <optional>

// The controls and the flag the settings live in between load and save; TForm1 implements it.
// The fields the fetch reads too come from FetchFields.
class SettingsControls : public virtual FetchFields {
public:
    ~SettingsControls() override = default;
    virtual void setAddress(const QString&) = 0;  // Edit1
    virtual void setPassword(const QString&) = 0; // MaskEdit1
    virtual void setTimeOut1(qint32) = 0;         // SpinEdit1
    virtual void setTimeOut2(qint32) = 0;         // SpinEdit2
    virtual bool savePassword() const = 0;
    virtual void setSavePassword(bool) = 0; // CheckBox1
    virtual qint32 debugMode() const = 0;
    virtual void setDebugMode(qint32) = 0; // DebugMode
    // SshAlgorithms has no control: kept as read, and written back only when the file had it.
    virtual bool hasSshAlgorithms() const { return false; }
    virtual void setSshAlgorithms(const QString&) {}
};

// The extension (from the last "." in the file name) becomes ".ini"; without one, ".ini" is
// appended. The file name starts after the system's last separator ("/"; on Windows also "\"
// and ":").
QString settingsPathFor(const QString& executablePath);
// Beside the running executable's own file, never in the current directory.
QString settingsPath();

struct SettingsOption;

// The settings file one start reads and writes.
struct SettingsFile {
    SettingsFile() = default;
    // One file read and written in place, as a portable copy keeps it (implicit on purpose).
    SettingsFile(const QString& file) : path(file) {}
    SettingsFile(const QString& file, const QString& seedFile, const QString& folder)
        : path(file), seed(seedFile), unwritableFolder(folder)
    {}

    QString path;
    // Read instead while path does not exist yet: the file beside a program whose folder cannot
    // be written, so settings placed there carry over into the user's own file.
    QString seed;
    // The program's folder that cannot be written; empty when the file lies beside the program.
    QString unwritableFolder;
    // Named on the command line (--settings): used as it stands and never exchanged for another
    // file, so that a failure with it is a failure of the run.
    bool named = false;
    // The command line named no usable file (path is then empty): the text to show.
    QString commandLineError;
};

// How a run ends when the file named with --settings fails it: sysexits.h's numbers, which
// systemd shows by name. Every other run ends with 0.
inline constexpr int exitBadCommandLine = 64;     // EX_USAGE
inline constexpr int exitSettingsNotRead = 66;    // EX_NOINPUT
inline constexpr int exitSettingsNotWritten = 73; // EX_CANTCREAT

// A named settings file that failed this run: the text for the status field, the trace and the
// outcome line, and the run's exit status.
struct SettingsFailure {
    QString text;
    int exitStatus = 0;
};

// What a load found.
struct SettingsLoad {
    // The named file could not be used: the defaults stand, and nothing may be written over it.
    std::optional<SettingsFailure> failure;
    bool found = false;        // the file was there and was read
    bool addressFound = false; // and it holds "IPAddress"
    // The address field holds the default that a named file did not give (missing, without
    // IPAddress, or unreadable): nobody chose that address.
    bool addressOnlyDefault = false;
};

// Where a start keeps its settings, given the file beside the program: that file when the
// program's folder can be written and lies outside /usr (which holds read-only data even for
// root); otherwise varnok.ini in the user's configuration folder, which is made when missing.
SettingsFile settingsFileFor(const QString& besideProgram);
// The file named with --settings as an absolute path (in the system's own spelling), or the
// command line's error.
SettingsFile namedSettingsFile(const SettingsOption& option);
// Whether the current folder's path comes back whole from its text (bytes that are not UTF-8 do
// not): a relative name made absolute against it would otherwise lead elsewhere.
bool currentFolderIsSpelled();
// Decided once per start: the file the command line names, else settingsFileFor the running
// executable.
SettingsFile settingsFileOfThisStart(const SettingsOption& option);
// A file of the given name in the folder of the settings file in use, for what belongs to one
// router as its settings do; empty when the run has no settings file.
QString fileBesideSettings(const SettingsFile& file, const QString& name);
// The name of the folder that holds a file named with --settings (the router's name where each
// router has a folder of its own), for the window's title; empty for any other file.
QString namedSettingsFolder(const SettingsFile& file);
// The trace's first lines: the file in use and, for the user's file, why.
QList<QByteArray> settingsTraceLines(const SettingsFile& file);

// The stored form of a password: empty stays empty, anything else is the marker and the sealed
// bytes in base64; empty too when no key can be had, so the password never lands in clear.
QByteArray protectedPassword(const QByteArray& password);
// A stored value back to the password: the marker's value unsealed (empty when that fails), any
// value sealed on the other platform is empty as well, any other value as it stands (older
// files kept it in clear).
QByteArray passwordFromStored(const QByteArray& stored);

// A missing file gives the defaults. A named file that cannot be read gives them too, and the
// failure comes back; any other file is read as the profile functions read it.
SettingsLoad LoadSettings(SettingsControls& controls, const SettingsFile& file);
// An unattended run with a named file dials only an address that file gave: a missing file,
// or one without "IPAddress", stops it before it connects.
std::optional<SettingsFailure> unattendedSettingsFailure(const SettingsFile& file,
                                                         const SettingsLoad& load);
// Writes all six keys in one atomic rewrite; a named file's missing folder is made first,
// private. A file that cannot be written is left whole and the failure comes back as the text to
// show ("設定ファイル「path」に書き込めません: reason"); nothing is raised, so that a close always
// goes ahead.
// notes, when given, receives the lines for the trace about what the new file could not keep of
// the old one ("設定ファイル「path」: 所有者を保てません (…)").
std::optional<QString> SaveSettings(const SettingsControls& controls, const SettingsFile& file,
                                    QStringList* notes = nullptr);
