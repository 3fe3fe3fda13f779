// The "/Auto" scan: byte comparison with ASCII-only case folding, stopping at the first match.
#include "shell/AutoSwitch.h"

#include "platform/Cp932.h"

bool isAutoSwitch(const QByteArray& parameter)
{
    static const QByteArray wanted("/AUTO");
    QByteArray head = parameter.left(5);
    if (head.size() != wanted.size())
        return false;
    for (qsizetype i = 0; i < head.size(); ++i)
        if (Cp932::asciiUpper(uchar(head[i])) != uchar(wanted[i]))
            return false;
    return true;
}

bool hasAutoSwitch(const QStringList& parameters)
{
    for (const QString& p : parameters)
        if (isAutoSwitch(Cp932::fromUnicode(p)))
            return true;
    return false;
}
