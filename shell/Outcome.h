// The one line an unattended run leaves on standard error, for cron mail and the journal.
#pragma once

#include <QString>

class TForm1;
struct HostKeyQuestion;

// "varnok: <last status text>" plus the lines the merge added, when it ran, and whether the log
// ended without the prompt (by the router's silence), so that only its whole lines were kept.
// A router whose SSH host key is not stored yet (hostKeyUnknown) gets the way out said too.
// A run whose outcome file could not be written has that said too (recordFailure), and one that
// met a changed host key what hostKeyChangeNote says of it.
QString outcomeLine(const QString& status, bool merged, qsizetype linesAdded,
                    bool endedBySilence = false, bool hostKeyUnknown = false,
                    const QString& recordFailure = QString(),
                    const QString& hostKeyChange = QString());
// The stored key and its place, the server's key, and the command that removes the stored one.
QString hostKeyChangeNote(const HostKeyQuestion& change);
// Prints the line when the run was unattended; an interactive run prints only what failed
// it with its --settings file.
void reportOutcome(TForm1& form);
// 0, or the status that the file named with --settings gave the run.
int exitStatus(const TForm1& form);
// A scheduler that stops a run that failed and stayed open (SIGTERM, SIGINT) still gets the
// line; the run then ends by the same signal, saving nothing, as it would have without this.
void reportOutcomeOnStop(TForm1& form);
