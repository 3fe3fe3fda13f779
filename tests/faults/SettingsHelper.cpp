// A settings save in a process of its own, for faults that need a namespace or a kill:
// faults_settings_helper INIFILE ADDRESS saves the window's settings with that address to
// INIFILE and prints nothing, as a close does.
#include "shell/Settings.h"

#include <QFile>

namespace {

// The window after a start on defaults, its address changed by the user; no password is kept,
// so the file's bytes do not depend on a key.
class ClosingControls : public SettingsControls {
public:
    explicit ClosingControls(QString address) : address_(std::move(address)) {}
    QString address() const override { return address_; }
    void setAddress(const QString& address) override { address_ = address; }
    bool savePassword() const override { return false; }
    void setSavePassword(bool) override {}
    QString password() const override { return {}; }
    void setPassword(const QString&) override {}
    qint32 timeOut1() const override { return 3000; }
    void setTimeOut1(qint32) override {}
    qint32 timeOut2() const override { return 500; }
    void setTimeOut2(qint32) override {}
    qint32 debugMode() const override { return 0; }
    void setDebugMode(qint32) override {}

private:
    QString address_;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const ClosingControls controls(QString::fromUtf8(argv[2]));
    SaveSettings(controls, QFile::decodeName(argv[1]));
    return 0;
}
