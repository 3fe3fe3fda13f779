// The log target of a run: every log a fetch receives is merged into Kelmora.txt in the current
// directory, and the counts of the last merge are kept for whoever shows the outcome.
#pragma once

#include "fetch/LogTarget.h"

#include <QString>

class Trace;

class KelmoraLog : public LogTarget {
public:
    // The merge's decisions go to trace; path resolves against the current directory at every
    // merge.
    explicit KelmoraLog(Trace& trace, QString path = QStringLiteral("Kelmora.txt"));

    bool logReceived(const QByteArray& text, bool endedBySilence) override;

    // Whether a merge of this run has written the file, and how many lines the last one added.
    bool merged() const { return merged_; }
    qsizetype linesAdded() const { return linesAdded_; }
    // How many merges have written the file so far: a run merged when this grew meanwhile.
    int merges() const { return merges_; }

private:
    Trace& trace_;
    QString path_;
    bool merged_ = false;
    qsizetype linesAdded_ = 0;
    int merges_ = 0;
};
