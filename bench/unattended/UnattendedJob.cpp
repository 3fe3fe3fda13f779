// The folders, settings and run of one scheduled job of the program.
#include "UnattendedJob.h"

#include "tools/router-sim/RouterSim.h"

#include <QDir>
#include <QFile>
#include <cstdio>

namespace {

bool writeSettings(const QString& path, quint16 port)
{
    QFile ini(path);
    if (!ini.open(QIODevice::WriteOnly))
        return false;
    ini.write(
        QStringLiteral("[Setup]\r\nIPAddress=127.0.0.1:%1\r\nSavePassword=1\r\nPassword=pw\r\n"
                       "TimeOut1=%2\r\nTimeOut2=%3\r\nDebug=0\r\n")
            .arg(port)
            .arg(benchTimeOut1)
            .arg(benchTimeOut2)
            .toLatin1());
    return true;
}

} // namespace

Job::Job(const QString& parent)
    : root(parent.isEmpty() ? QDir::tempPath() + "/varnok-job-XXXXXX" : parent + "/job-XXXXXX")
{}

QStringList Job::environment() const
{
    return {"HOME=" + root.path(), "XDG_CONFIG_HOME=" + root.path() + "/.config",
            "XDG_RUNTIME_DIR=" + root.path(), "QT_QPA_PLATFORM=offscreen"};
}

bool prepare(const Job& job, const QString& program, quint16 port)
{
    QDir().mkpath(job.root.path() + "/varnok");
    QDir().mkpath(job.logDir());
    QFile::setPermissions(job.root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (!QFile::copy(program, job.program())) {
        std::fprintf(stderr, "cannot copy %s\n", qPrintable(program));
        return false;
    }
    return writeSettings(job.root.path() + "/varnok/varnok.ini", port);
}

bool runOnce(const Job& job, RouterSim& sim, ChildRun& run, const char* who)
{
    const int before = sim.sessionsStarted();
    run = runChild(job.program(), {"/Auto"}, job.environment(), job.logDir());
    const bool good = run.exitCode == 0 && run.output.contains("varnok: ログ書き出し終了") &&
                      sim.sessionsStarted() == before + 1;
    if (!good)
        std::fprintf(stderr, "%s: the run did not end as a good run does:\n%s\n", who,
                     run.output.constData());
    return good;
}
