// Formats and prints the outcome of an unattended run.
#include "shell/Outcome.h"

#include "fetch/Fetch.h"
#include "link/SshHostKey.h"
#include "platform/Desktop.h"
#include "platform/StopSignal.h"
#include "shell/RunRecordFile.h"
#include "shell/Unit1.h"

#include <QCoreApplication>
#include <QStringList>

QString outcomeLine(const QString& status, bool merged, qsizetype linesAdded, bool endedBySilence,
                    bool hostKeyUnknown, const QString& recordFailure, const QString& hostKeyChange)
{
    QStringList notes;
    if (merged)
        notes << QCoreApplication::translate("Outcome", "%n lines added to Kelmora.txt", nullptr,
                                             int(linesAdded));
    if (endedBySilence)
        notes << QCoreApplication::translate("Outcome", "the log ended without the prompt");
    if (hostKeyUnknown)
        notes << QCoreApplication::translate("Outcome",
                                             "the router's SSH host key is not stored: connect "
                                             "once from the window to check and store it");
    if (!hostKeyChange.isEmpty())
        notes << hostKeyChange;
    if (!recordFailure.isEmpty())
        notes << recordFailure;
    QString line = QStringLiteral("varnok: ") + status;
    if (!notes.isEmpty())
        line += QStringLiteral(" (") + notes.join(QStringLiteral("; ")) + ')';
    return line;
}

QString hostKeyChangeNote(const HostKeyQuestion& change)
{
    return QCoreApplication::translate("Outcome",
                                       "the stored key %1 (%2, line %3) is not the server's %4; "
                                       "once the change is confirmed, remove it with: %5")
        .arg(QString::fromLatin1(change.stored.keygenLine()), change.file,
             QString::number(change.line), QString::fromLatin1(change.offered.keygenLine()),
             change.removeCommand);
}

void reportOutcome(TForm1& form)
{
    if (!form.autoMode()) {
        // Started from a terminal or a unit file with --settings: the window that showed the
        // failure is gone, so it is said once more where the starter looks.
        if (form.settingsFailure())
            printOutcomeLine(outcomeLine(form.settingsFailure()->text, false, 0));
        return;
    }
    // A refused address is quoted in the status whole; the journal gets it without a password.
    const HostKeyQuestion* change = form.fetch().hostKeyChange();
    printOutcomeLine(outcomeLine(
        recordedStatus(form.statusText(), form.address()), form.log().merged(),
        form.log().linesAdded(), form.fetch().logEndedBySilence(), form.fetch().hostKeyUnknown(),
        form.runRecordFailure(), change ? hostKeyChangeNote(*change) : QString()));
}

void reportOutcomeOnStop(TForm1& form)
{
    onStopSignal(form, [&form] { reportOutcome(form); });
}

int exitStatus(const TForm1& form)
{
    return form.settingsFailure() ? form.settingsFailure()->exitStatus : 0;
}
