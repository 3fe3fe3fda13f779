// Program entry: the main window, then the hidden trace window, then the event loop; exit status 0.
#include "platform/Desktop.h"
#include "shell/Outcome.h"
#include "shell/Unit1.h"
#include "trace/Unit2.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    // Started by a scheduler with no display at all, the windows are drawn off screen rather
    // than the run failing before it begins.
    prepareDisplay();
    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("varnok"));
    app.setWindowIcon(QIcon(QStringLiteral(":/varnok/icon.png")));
    // Where the settings live is decided once, before they are loaded; the trace names the file.
    const SettingsFile settings = settingsFileOfThisStart();
    Form1 = new TForm1(app.arguments().mid(1), settings);
    for (const QByteArray& line : settingsTraceLines(settings))
        Form1->trace().TraceLine(line);
    Form2 = new TForm2(Form1->trace());
    QObject::connect(Form1, &TForm1::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    reportOutcomeOnStop(*Form1);
    Form1->show();
    app.exec();
    reportOutcome(*Form1);
    delete Form2;
    Form2 = nullptr;
    delete Form1;
    return 0;
}
