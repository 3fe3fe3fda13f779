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
} // namespace Cp932

// The program's own fixed texts, written in UTF-8 in the source, as CP932 bytes.
QByteArray sj(const char* utf8);
