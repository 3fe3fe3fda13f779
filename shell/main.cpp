// Program entry: the main window (which makes the hidden trace window), the event loop; exit
// status 0, or the status a failed --settings file gives the run.
#include "platform/Desktop.h"
#include "shell/Outcome.h"
#include "shell/SettingsOption.h"
#include "shell/Unit1.h"
#include "translations/Language.h"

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
    // The window's own texts are Japanese whatever the locale; the messages of ours beside them
    // follow the user's language.
    installTranslations(app);
    // Where the settings live is decided once, before they are loaded; the trace names the file.
    // A name whose bytes the text lost is refused, never opened under its changed spelling.
    const SettingsOption option =
        findSettingsOption(app.arguments().mid(1), unspelledParameters(argc, argv));
    const SettingsFile settings = settingsFileOfThisStart(option);
    // The main window, and with it the trace window it owns, lives until the program ends.
    TForm1 form(option.others, settings);
    QObject::connect(&form, &TForm1::closed, &app, &QApplication::quit, Qt::QueuedConnection);
    reportOutcomeOnStop(form);
    form.show();
    app.exec();
    reportOutcome(form);
    return exitStatus(form);
}
