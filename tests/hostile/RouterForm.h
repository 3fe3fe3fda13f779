// The real main window against the simulated router on an ephemeral loopback port, in a
// temporary current directory, with the trace window hidden.
#pragma once

#include "tools/router-sim/RouterSim.h"

#include "Form1Controls.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class TForm1;

class RouterForm {
public:
    RouterForm();
    ~RouterForm();

    // Listens, creates TForm1 with the address "127.0.0.1:port" and the two waits.
    bool start(int timeOut1, int timeOut2);
    // Presses the start button and runs the event loop until the fetch has ended on both sides:
    // FetchState 0, the start button enabled and the router's session over. False on the bound.
    bool fetch(int boundMs = 30000);
    bool runUntil(const std::function<bool()>& done, int boundMs);

    QString status() const;
    QByteArray logFile() const;
    void writeLogFile(const QByteArray& bytes) const;

    RouterSim sim;
    std::unique_ptr<TForm1> form;
    Form1Controls ui; // form's controls

private:
    QTemporaryDir dir_;
    QString oldCwd_;
};

// What the router says after "show log\r": a line end, the lines, the prompt.
QByteArray logReply(const QList<QByteArray>& lines, const QByteArray& beforePrompt = {});
// The file after a merge of the received text into a file that held old.
QByteArray mergedFile(const QByteArray& old, const QByteArray& received);
