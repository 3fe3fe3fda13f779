// The settings file beside the executable: loaded at the end of FormCreate, saved by FormClose.
#pragma once

#include <QString>

// The controls and the flag the settings live in between load and save; TForm1 implements it.
class SettingsControls
{
public:
    virtual ~SettingsControls() = default;
    virtual QString address() const = 0;
    virtual void setAddress(const QString&) = 0; // Edit1
    virtual bool savePassword() const = 0;
    virtual void setSavePassword(bool) = 0; // CheckBox1
    virtual QString password() const = 0;
    virtual void setPassword(const QString&) = 0; // MaskEdit1
    // SpinEdit1, read by the number field's rule: a text that is not a whole number gives 0.
    virtual qint32 timeOut1() const = 0;
    virtual void setTimeOut1(qint32) = 0;
    virtual qint32 timeOut2() const = 0;
    virtual void setTimeOut2(qint32) = 0; // SpinEdit2
    virtual qint32 debugMode() const = 0;
    virtual void setDebugMode(qint32) = 0; // DebugMode
};

// The extension (from the last "." in the file name) becomes ".ini"; without one, ".ini" is
// appended. The file name starts after the system's last separator ("/"; on Windows also "\"
// and ":").
QString settingsPathFor(const QString& executablePath);
// From the running executable's own file, never the current directory.
QString settingsPath();

// The stored form of a password: empty stays empty, anything else is the marker and the sealed
// bytes in base64; empty too when no key can be had, so the password never lands in clear.
QByteArray protectedPassword(const QByteArray& password);
// A stored value back to the password: the marker's value unsealed (empty when that fails), any
// value sealed on the other platform is empty as well, any other value as it stands (older
// files kept it in clear).
QByteArray passwordFromStored(const QByteArray& stored);

void LoadSettings(SettingsControls& controls);
// Writes all six keys in one atomic rewrite; a file that cannot be written is left as it is,
// silently, and nothing is raised.
void SaveSettings(const SettingsControls& controls);
void LoadSettings(SettingsControls& controls, const QString& iniPath);
void SaveSettings(const SettingsControls& controls, const QString& iniPath);
