// Settings controls without a window, as the window has them at creation.
#pragma once

#include "shell/NumberField.h"
#include "shell/Settings.h"

// The controls as the window has them at creation: empty fields, number fields 0, box unticked.
struct FakeControls : SettingsControls {
    QString addressText, passwordText, spin1 = QStringLiteral("0"), spin2 = QStringLiteral("0");
    bool box = false;
    qint32 debug = 0;

    QString address() const override { return addressText; }
    void setAddress(const QString& a) override { addressText = a; }
    bool savePassword() const override { return box; }
    void setSavePassword(bool b) override { box = b; }
    QString password() const override { return passwordText; }
    void setPassword(const QString& p) override { passwordText = p; }
    qint32 timeOut1() const override { return NumberField::readWholeNumber(spin1); }
    void setTimeOut1(qint32 v) override { spin1 = QString::number(v); }
    qint32 timeOut2() const override { return NumberField::readWholeNumber(spin2); }
    void setTimeOut2(qint32 v) override { spin2 = QString::number(v); }
    qint32 debugMode() const override { return debug; }
    void setDebugMode(qint32 d) override { debug = d; }
};
