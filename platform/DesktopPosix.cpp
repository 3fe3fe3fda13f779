// The desktop on Linux: off screen without a display, the IPA fonts, standard error.
#include "platform/Desktop.h"

#include <QtGlobal>
#include <cstdio>

void prepareDisplay()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

QString uiFontFamily()
{
    return QStringLiteral("IPAPGothic");
}

QString fixedFontFamily()
{
    return QStringLiteral("IPAGothic");
}

void printOutcomeLine(const QString& line)
{
    std::fprintf(stderr, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stderr);
}
