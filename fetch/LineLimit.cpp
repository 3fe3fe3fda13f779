// The line limit, as the conversion through a 255-unit UTF-16 buffer left it, and the line end.
#include "fetch/LineLimit.h"

#include "platform/Cp932.h"

QByteArray applyLineLimit(const QByteArray& line)
{
    constexpr qsizetype room = 255;
    return Cp932::utf16Length(line) <= room ? line : QByteArray();
}

QByteArray routerLine(const QByteArray& text, bool overTelnet)
{
    // The NUL stands outside the limit: the longest password sent stays 254 characters.
    QByteArray line = applyLineLimit(text + '\r');
    if (!line.isEmpty() && overTelnet)
        line += '\0';
    return line;
}
