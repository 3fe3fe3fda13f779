// The window under test, its settings file and the loop that waits for a fetch to end.
#include "hostile/RouterForm.h"

#include "fetch/Fetch.h"
#include "logfile/MergePlan.h"
#include "shell/NumberField.h"
#include "shell/Unit1.h"

#include "TestSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

// Sets up one window and a simulated router in a temporary folder that serves as home and current
// directory, so Kelmora.txt is read and written there. A test calls start() once, may place an old
// log, then runs fetch() and compares status() and logFile() with what logReply() and mergedFile()
// build.
RouterForm::RouterForm()
{
    useHomeFolder(dir_.path());
    oldCwd_ = QDir::currentPath();
    QDir::setCurrent(dir_.path());
    sim.options().password = "pw";
    sim.options().pauseMs = 10;
}

RouterForm::~RouterForm()
{
    // The window goes first, while the current directory is still the temporary folder.
    form.reset();
    QDir::setCurrent(oldCwd_);
}

bool RouterForm::start(int timeOut1, int timeOut2)
{
    // Port 0 lets the system pick a free port, so listening must come before sim.port() is read
    // below.
    if (!dir_.isValid() || !sim.listen(QHostAddress::LocalHost, 0))
        return false;
    const QString ini = dir_.path() + "/varnok.ini";
    QFile file(ini);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write("[Setup]\r\nDebug=0\r\n");
    // Closing flushes the buffered settings before the form is given their path.
    file.close();
    form = std::make_unique<TForm1>(QStringList(), ini);
    ui = Form1Controls(*form);
    ui.Edit1->setText(QStringLiteral("127.0.0.1:%1").arg(sim.port()));
    ui.MaskEdit1->setText(QStringLiteral("pw"));
    ui.SpinEdit1->setValue(timeOut1);
    ui.SpinEdit2->setValue(timeOut2);
    form->show();
    return true;
}

bool RouterForm::fetch(int boundMs)
{
    // Taken before the click: an idle window with its button enabled also describes the moment
    // before a fetch, so the count must rise too.
    const int ended = sim.sessions();
    ui.Button1->click();
    return runUntil(
        [&] {
            return sim.sessions() > ended && form->fetch().FetchState() == FetchStateValue::Idle &&
                   ui.Button1->isEnabled();
        },
        boundMs);
}

// A bound on the event loop, not a timing assertion.
bool RouterForm::runUntil(const std::function<bool()>& done, int boundMs)
{
    return runEventsUntil(done, boundMs);
}

QString RouterForm::status() const
{
    return ui.Edit2->text();
}

QByteArray RouterForm::logFile() const
{
    // A missing file and an empty one both give an empty array.
    QFile file(dir_.path() + "/Kelmora.txt");
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void RouterForm::writeLogFile(const QByteArray& bytes) const
{
    QFile file(dir_.path() + "/Kelmora.txt");
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

QByteArray logReply(const QList<QByteArray>& lines, const QByteArray& beforePrompt)
{
    QByteArray reply = "\r\n";
    for (const QByteArray& line : lines)
        reply += line + "\r\n";
    // One line "a" gives "\r\na\r\n\r\n> ", so chopping 4 bytes removes just the prompt.
    return reply + beforePrompt + "\r\n> ";
}

QByteArray mergedFile(const QByteArray& old, const QByteArray& received)
{
    return mergedText(planMerge(old, received), old, received);
}
