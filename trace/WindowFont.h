// The font both windows are drawn in, at the pixel size their layouts were drawn for.
#pragma once

#include <QFont>

inline QFont windowFont()
{
    QFont font(QStringLiteral("IPAPGothic"));
    font.setPixelSize(12);
    return font;
}
