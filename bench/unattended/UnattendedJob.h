// One scheduled job of the program, as the benchmarks that time whole unattended runs set it up.
#pragma once

#include "ChildRun.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class RouterSim;

constexpr int benchTimeOut1 = 3000;
constexpr int benchTimeOut2 = 500;

// The folders of one scheduled job: the program's own, the log's (the current directory) and a
// home that keeps the developer's settings and key out of reach. parent: where they are made
// (empty: the system's temporary folder).
struct Job {
    explicit Job(const QString& parent = {});
    QTemporaryDir root;
    QString program() const { return root.path() + "/varnok/varnok"; }
    QString logDir() const { return root.path() + "/router-log"; }
    QStringList environment() const;
};

// Copies the program into the job's folder beside settings that point it at the router on
// loopback at port, with the password saved and the trace window hidden.
bool prepare(const Job& job, const QString& program, quint16 port);

// One /Auto run to its end; false (and the output on standard error) unless it ended as a good
// run does, after exactly one session with the router.
bool runOnce(const Job& job, RouterSim& sim, ChildRun& run, const char* who);
