// Formats and prints the outcome of an unattended run.
#include "shell/Outcome.h"

#include "platform/Desktop.h"
#include "shell/Unit1.h"

#include <QLineEdit>

QString outcomeLine(const QString& status, bool merged, qsizetype linesAdded)
{
    QString line = QStringLiteral("varnok: ") + status;
    if (merged)
        line += QStringLiteral(" (%1 lines added to Kelmora.txt)").arg(linesAdded);
    return line;
}

void reportOutcome(const TForm1& form)
{
    if (form.AutoMode != 1)
        return;
    printOutcomeLine(outcomeLine(form.Edit2->text(), form.merged(), form.linesAdded()));
}
