// TForm1, the main window: its controls, the first show, the failure display and the fetch's
// window.
#pragma once

#include "fetch/FetchWindow.h"
#include "shell/KelmoraLog.h"
#include "shell/Settings.h"
#include "trace/Trace.h"

#include <QDateTime>
#include <QSet>
#include <QWidget>
#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RouterLink;
class WaitTimer;
class NumberField;
class Fetch;
class Failure;
class TForm2;

class TForm1 : public QWidget, public FetchWindow, public SettingsControls {
    Q_OBJECT
public:
    // Runs FormCreate, guarded, once the controls exist, then makes the trace window, hidden. The
    // settings file is the one this start decided on (settingsFileOfThisStart), or one a test
    // hands in; the parameters are those the "/Auto" scan looks at.
    explicit TForm1(const QStringList& parameters, const SettingsFile& settingsFile,
                    QWidget* parent = nullptr);
    ~TForm1() override;

    void FormCreate();
    void FormShow();
    void FormClose();
    // The start button's handler: it starts the fetch. The link's notifications and the wait's
    // expiry go to the fetch itself; the window only shows what the fetch tells it.
    void Button1Click();

    void ApplicationException(const Failure& failure);
    void StatusText(const QString& text, bool repaintNow = true);
    // The status field's text as it stands.
    QString statusText() const;

    quint8 FirstShow = 0;
    quint8 AutoMode = 0;
    qint32 DebugMode = 0;

    Trace& trace() { return trace_; }
    // The trace window, which this window owns: it shows this window's trace and goes with it.
    TForm2& traceWindow() const { return *Form2; }
    Fetch& fetch() { return *fetch_; }
    // Where the fetch's log went, and what the merges did: the window only shows it.
    const KelmoraLog& log() const { return log_; }
    // The settings file in use, read at creation and written at the close; what belongs to the
    // same router goes beside it (fileBesideSettings: its known_hosts).
    const SettingsFile& settingsFile() const { return settingsFile_; }
    // The file named with --settings failed this run (it could not be read, or written at the
    // close, or an unattended run found no address in it): the run's exit status is not 0.
    const std::optional<SettingsFailure>& settingsFailure() const { return settingsFailure_; }
    // The outcome line's note when the last run's outcome file (varnok-run.txt beside the
    // settings) could not be written, or empty; the run went on without it.
    const QString& runRecordFailure() const { return runRecordFailure_; }

    // FetchFields, read by the fetch and the settings
    QString address() const override;
    QString password() const override;
    qint32 timeOut1() const override;
    qint32 timeOut2() const override;
    QString sshAlgorithms() const override { return sshAlgorithms_.value_or(QString()); }

    // FetchWindow
    void setStatusText(const QString& text, bool repaintNow) override;
    void setStartButtonEnabled(bool enabled) override;
    void repaintTrace() override;
    bool autoMode() const override { return AutoMode == 1; }
    void closeMainWindow() override;
    HostKeyAnswer askHostKey(const HostKeyQuestion& question) override;

    // SettingsControls
    void setAddress(const QString& address) override;
    bool savePassword() const override;
    void setSavePassword(bool save) override;
    void setPassword(const QString& password) override;
    void setTimeOut1(qint32 ms) override;
    void setTimeOut2(qint32 ms) override;
    qint32 debugMode() const override { return DebugMode; }
    void setDebugMode(qint32 mode) override { DebugMode = mode; }
    bool hasSshAlgorithms() const override { return sshAlgorithms_.has_value(); }
    void setSshAlgorithms(const QString& value) override { sshAlgorithms_ = value; }

signals:
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The nineteen components, in their declared order; others find them by their object names.
    RouterLink* ClientSocket1;
    QPushButton* Button1;
    QLabel* Label1;
    QLineEdit* MaskEdit1;
    QLineEdit* Edit1;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QCheckBox* CheckBox1;
    QLabel* Label6;
    QLineEdit* Edit2;
    QLabel* Label8;
    WaitTimer* Timer1;
    QLabel* Label7;
    NumberField* SpinEdit1;
    QLabel* Label9;
    NumberField* SpinEdit2;
    QLabel* Label10;

    void createControls();
    // Captions as accessible names, label buddies and the tab order.
    void nameFieldsForScreenReaders();
    void bindHandlers();
    void showStatus(const QString& text);
    void failSettings(const SettingsFailure& failure);
    QLabel* makeLabel(const char* name, const QString& text, int left, int top);
    // A run begins at the start button, and ends with the status that the fetch, a failure or
    // the settings leave; its outcome then goes beside the settings file.
    void beginRun(const QString& address);
    void saveSettingsAtClose();
    // The address field still holds the default a named file did not give, untouched.
    bool addressNeverGiven() const;
    void runMayHaveEnded();
    void finishRun();
    // A run refused for older SSH algorithms (Unit1Run.cpp): true when the user allowed them
    // and the fetch is to run again.
    bool answerNothingInCommon();
    void showAndTrace(const QString& text);

    QStringList parameters_;
    SettingsFile settingsFile_;
    SettingsLoad settingsLoad_;
    std::optional<SettingsFailure> settingsFailure_;
    QString defaultAddress_; // what the load put into the address field
    bool addressTyped_ = false;
    Trace trace_;
    KelmoraLog log_{trace_};
    // After the trace it shows, so that it goes first.
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<Fetch> fetch_;
    bool focusParked_ = false; // the window holds the start button's focus during a fetch
    // [Setup] SshAlgorithms, when the file has it.
    std::optional<QString> sshAlgorithms_;
    bool runOpen_ = false; // a run has begun whose outcome is not written yet
    bool endCheckQueued_ = false;
    QDateTime runStarted_;
    QString runAddress_; // the address field's text when the run began
    int runMerges_ = 0;  // the log's merges before it
    QString runRecordFailure_;
    QSet<QString> algorithmsOffered_; // the routers asked about older algorithms already
};
