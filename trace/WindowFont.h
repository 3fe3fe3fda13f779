// The fonts both windows are drawn in, at the pixel size their layouts were drawn for.
#pragma once

#include "platform/Desktop.h"

#include <QFont>

inline QFont windowFont()
{
    QFont font(uiFontFamily());
    font.setPixelSize(12);
    return font;
}

// The trace's fixed-pitch font, so that rows of hexadecimal numbers line up.
inline QFont fixedWindowFont()
{
    QFont font(fixedFontFamily());
    font.setPixelSize(12);
    font.setStyleHint(QFont::Monospace);
    return font;
}
