// What the program's own tests start from: a copy of the program alone in a folder of a temporary
// home (a portable copy), the folder its log goes to, and the simulated router on loopback port 23.
#pragma once

#include "tools/router-sim/LogGenerator.h"
#include "tools/router-sim/RouterSim.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

class ProgramCase : public ::testing::Test {
protected:
    // The router logs addLines more lines at each session.
    void prepare(int addLines)
    {
        ASSERT_TRUE(home.isValid());
        programDir = home.path() + "/varnok";
        logDir = home.path() + "/router-log";
        QDir().mkpath(programDir);
        QDir().mkpath(logDir);
        const QString built = qEnvironmentVariable("VARNOK_BUILD_DIR") + "/varnok";
        ASSERT_TRUE(QFile::copy(built, programDir + "/varnok")) << built.toStdString();
        sim.options().password = "demo-pass";
        sim.options().logLines = generateLogLines(20);
        sim.options().pauseMs = 20;
        sim.options().addLinesPerSession = addLines;
        ASSERT_TRUE(sim.listen(QHostAddress::LocalHost, 23)) << sim.errorString().toStdString();
    }
    QString ini() const { return programDir + "/varnok.ini"; }

    QTemporaryDir home;
    QString programDir;
    QString logDir;
    RouterSim sim;
};
