// varnok-view [FILE]: shows a Kelmora.txt (the one in the current folder unless told) and follows
// it as fetches replace it; varnok-view FOLDER or FILE FILE…: one window over many routers' logs.
// It only reads the files.
#include "platform/Desktop.h"
#include "platform/Memory.h"
#include "translations/Language.h"
#include "viewer/FleetWindow.h"
#include "viewer/ViewerWindow.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char** argv)
{
    prepareAllocator();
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
        QCoreApplication::translate(
            "varnok-view", "The log to show (default: Kelmora.txt). A FOLDER (each */Kelmora.txt "
                           "one level down, and its own) or several files: many routers' logs "
                           "in one window."),
        QCoreApplication::translate("varnok-view", "[FILE | FOLDER | FILE FILE…]"));
    const QCommandLineOption stale(
        QStringLiteral("stale"),
        QCoreApplication::translate("varnok-view",
                                    "Marks a router's log stale when it has not grown for MINUTES "
                                    "(default: twice its timer's interval, else 2 hours)."),
        QCoreApplication::translate("varnok-view", "MINUTES"));
    parser.addOption(stale);
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    if (args.size() <= 1 && !(args.size() == 1 && QFileInfo(args.first()).isDir())) {
        ViewerWindow window(args.isEmpty() ? QStringLiteral("Kelmora.txt") : args.first());
        window.show();
        return app.exec();
    }
    QStringList problems;
    std::vector<RouterLog> logs = findRouterLogs(args, &problems);
    for (const QString& p : problems)
        std::fprintf(stderr, "varnok-view: %s\n", qUtf8Printable(p));
    if (logs.empty()) {
        // Said where it is seen: on Windows nothing reads the standard error of a window program.
        const QStringList text =
            problems + QStringList(QCoreApplication::translate(
                           "varnok-view", "No Kelmora.txt there, nor one level down."));
        std::fprintf(stderr, "varnok-view: %s\n", qUtf8Printable(text.last()));
        QMessageBox::warning(nullptr, QStringLiteral("varnok-view"), text.join(u'\n'));
        return 1;
    }
    const QString title =
        args.size() == 1 ? QFileInfo(QDir(args.first()).absolutePath()).fileName() : QString();
    FleetWindow window(std::move(logs), title);
    if (parser.isSet(stale))
        window.setStaleThreshold(qMax(0, parser.value(stale).toInt()) * 60LL);
    window.show();
    return app.exec();
}
