// The main window's runs: each one's start, its end, and its outcome beside the settings file.
#include "shell/Unit1.h"

#include "fetch/Fetch.h"
#include "fetch/StatusTexts.h"
#include "link/RouterLink.h"
#include "logfile/RunRecord.h"
#include "platform/Cp932.h"
#include "platform/FileReason.h"
#include "platform/Guard.h"
#include "shell/RunRecordFile.h"
#include "shell/SshAlgorithmsQuestion.h"
#include "trace/Unit2.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>

void TForm1::beginRun(const QString& address)
{
    if (runOpen_)
        finishRun();
    runOpen_ = true;
    runStarted_ = QDateTime::currentDateTime();
    runAddress_ = address;
    runMerges_ = log_.merges();
}

// Every end enables the start button or shows a failure, and the text that ends it may still
// follow in the same handler (a refused connection's words come after the button): the run is
// looked at once that handler is over.
void TForm1::runMayHaveEnded()
{
    if (!runOpen_ || endCheckQueued_)
        return;
    endCheckQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            endCheckQueued_ = false;
            if (!runOpen_ || fetch_->FetchState() != FetchStateValue::Idle || !Button1->isEnabled())
                return;
            const bool again = answerNothingInCommon();
            const QString allowed = statusText();
            finishRun();
            if (!again)
                return;
            // The fetch's trace begins afresh: the line says why it offers more this time.
            QMetaObject::invokeMethod(
                this,
                [this, allowed] {
                    guarded([this, allowed] {
                        Button1Click();
                        trace_.TraceLine(Cp932::fromUnicode(allowed));
                    });
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

// A router that offers nothing in common with the defaults: the window asks once per router
// whether to allow what it needs; otherwise (an unattended run, the offer declined or made
// already) the status names the setting that would, or says that libssh has none of it.
bool TForm1::answerNothingInCommon()
{
    const SshMissingAlgorithms& missing = ClientSocket1->ssh().missingAlgorithms();
    if (missing.isEmpty() || statusText() != QString::fromUtf8(Texts::sshNoCommonAlgorithm))
        return false;
    if (!missing.unsupported.isEmpty()) {
        showAndTrace(QString::fromUtf8(Texts::sshAlgorithmsNotSupported)
                         .arg(missing.unsupported.join(u',')));
        return false;
    }
    const QString setting = withSshAlgorithms(sshAlgorithms(), missing.allowSetting);
    const QString router = recordedAddress(runAddress_);
    if (AutoMode != 1 && !algorithmsOffered_.contains(router)) {
        algorithmsOffered_.insert(router);
        if (askToAllowSshAlgorithms(this, router, missing.traceLines, setting)) {
            // Kept like a value read from the file: the close writes it.
            sshAlgorithms_ = setting;
            showAndTrace(QString::fromUtf8(Texts::sshAlgorithmsAllowed).arg(setting));
            return true;
        }
    }
    showAndTrace(QString::fromUtf8(Texts::sshAlgorithmsToSet).arg(setting));
    return false;
}

void TForm1::showAndTrace(const QString& text)
{
    StatusText(text);
    trace_.TraceLine(Cp932::fromUnicode(text));
    if (Form2)
        Form2->repaintNow();
}

// After the merge and after the settings: the log comes first, and an outcome that cannot be
// written is said in the trace (and so in an unattended run's outcome line) and changes nothing
// else.
void TForm1::finishRun()
{
    runOpen_ = false;
    RunRecord record;
    record.state = RunRecord::State::Read;
    record.started = runStarted_;
    record.ended = QDateTime::currentDateTime();
    record.address = recordedAddress(runAddress_);
    record.status = recordedStatus(statusText(), runAddress_);
    record.result = statusText() == QString::fromUtf8(Texts::logWritten)
                        ? RunRecord::Result::Ok
                        : RunRecord::Result::Failed;
    record.merged = log_.merges() > runMerges_;
    record.linesAdded = record.merged ? log_.linesAdded() : 0;
    record.unattended = AutoMode == 1;
    if (record.unattended)
        record.exitStatus = settingsFailure_ ? settingsFailure_->exitStatus : 0;
    const QString path = fileBesideSettings(settingsFile_, runRecordFileName());
    runRecordFailure_.clear();
    // Nowhere to put it (no settings folder): the run's own words already say why.
    if (path.isEmpty() || !QFileInfo(path).absoluteDir().exists())
        return;
    const std::optional<QString> why =
        replaceRunRecord(path, formatRunRecord(record), settingsFile_.path);
    if (!why)
        return;
    runRecordFailure_ =
        QCoreApplication::translate("Outcome", "the run record %1 could not be written: %2")
            .arg(QDir::toNativeSeparators(path), *why);
    const QString line = withJapaneseReason(
        QString::fromUtf8(Texts::runRecordNotWritten).arg(QDir::toNativeSeparators(path), *why));
    trace_.TraceLine(Cp932::fromUnicode(line));
    if (Form2)
        Form2->repaintNow();
}
