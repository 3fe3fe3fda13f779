// Code page 932 (Shift-JIS) text: byte strings inside the program, Unicode only at the widgets.
#pragma once

#include <QByteArray>
#include <QString>

namespace Cp932 {
// Bytes that are not CP932 show as U+FFFD; CR LF and lone CR/LF come through unchanged.
QString toUnicode(const QByteArray& bytes);
// Characters CP932 cannot hold become "?".
QByteArray fromUnicode(const QString& text);
// The number of UTF-16 code units the bytes decode to (a double-byte character counts as one).
qsizetype utf16Length(const QByteArray& bytes);

// The first byte of a double-byte character; the byte after it belongs to the same character.
constexpr bool isLeadByte(uchar b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}
// Upper case for the letters a to z only, the one case folding the program does; callers skip
// the trail byte of a double-byte character, which may look like a letter.
constexpr uchar asciiUpper(uchar c)
{
    return (c >= 'a' && c <= 'z') ? uchar(c - 'a' + 'A') : c;
}
} // namespace Cp932

// The program's own fixed texts, written in UTF-8 in the source, as CP932 bytes.
QByteArray cp932Text(const char* utf8);
