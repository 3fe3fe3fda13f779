// The line limit, as the conversion through a 255-unit UTF-16 buffer left it.
#include "fetch/LineLimit.h"

#include "platform/Cp932.h"

QByteArray applyLineLimit(const QByteArray& line)
{
    constexpr qsizetype room = 255;
    return Cp932::utf16Length(line) <= room ? line : QByteArray();
}
