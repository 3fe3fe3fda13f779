// The one line an unattended run leaves on standard error, for cron mail and the journal.
#pragma once

#include <QString>

class TForm1;

// "varnok: <last status text>" plus the lines the merge added, when it ran.
QString outcomeLine(const QString& status, bool merged, qsizetype linesAdded);
// Prints the line when the run was unattended; an interactive run prints nothing.
void reportOutcome(const TForm1& form);
// A scheduler that stops a run that failed and stayed open (SIGTERM, SIGINT) still gets the
// line; the run then ends by the same signal, saving nothing, as it would have without this.
void reportOutcomeOnStop(const TForm1& form);
