// Runs one benchmark case as a process of its own, so its peak memory is its own, while this
// process's event loop goes on (the simulated router answers from it).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <vector>

struct ChildRun {
    double wallMs = -1; // from the spawn to the exit
    double peakMb = 0;  // the child's maximum resident set, as wait4 reports it
    double cpuMs = 0;   // its user and system time, start-up included
    int exitCode = -1;  // -1 when it did not exit normally
    QByteArray output;  // its standard output and standard error together
};

// program and arguments; environment entries "NAME=value" replace or add to this process's own.
ChildRun runChild(const QString& program, const QStringList& arguments,
                  const QStringList& environment, const QString& workingDir);

// The line of the output that starts with prefix, without the prefix; empty when none does.
QByteArray outputLine(const QByteArray& output, const QByteArray& prefix);

double median(std::vector<double> values);

// This process's peak resident set so far (VmHWM), for a case to note before its work starts.
double peakSoFarMb();
