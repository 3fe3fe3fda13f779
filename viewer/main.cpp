// varnok-view [FILE]: shows a Kelmora.txt (the one in the current folder unless told) and follows
// it as fetches replace it. It only reads the file.
#include "platform/Desktop.h"
#include "platform/Memory.h"
#include "translations/Language.h"
#include "viewer/ViewerWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QIcon>

int main(int argc, char** argv)
{
    returnLargeBuffers();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("varnok-view"));
    QApplication::setApplicationVersion(QStringLiteral(VARNOK_VERSION));
    app.setWindowIcon(QIcon(QStringLiteral(":/varnok/icon.png")));
    installTranslations(app);
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "varnok-view", "Shows a Varnok log file with search, filters by kind and a timeline."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QCoreApplication::translate("varnok-view", "FILE"),
        QCoreApplication::translate("varnok-view", "The log to show (default: Kelmora.txt)."));
    parser.process(app);
    const QStringList files = parser.positionalArguments();
    if (files.size() > 1)
        parser.showHelp(2);
    ViewerWindow window(files.isEmpty() ? QStringLiteral("Kelmora.txt") : files.first());
    window.show();
    return app.exec();
}
