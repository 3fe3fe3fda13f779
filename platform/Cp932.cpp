// CP932 helpers common to every platform, on top of its two conversions.
#include "platform/Cp932.h"

namespace Cp932 {

qsizetype utf16Length(const QByteArray& bytes)
{
    return toUnicode(bytes).size();
}

} // namespace Cp932

QByteArray cp932Text(const char* utf8)
{
    return Cp932::fromUnicode(QString::fromUtf8(utf8));
}
