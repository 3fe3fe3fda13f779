// CP932 decoding by a table taken once from the platform's converter: thread-safe, and it knows
// exactly which bytes are not CP932, so that the viewer can show them instead of dropping them.
#pragma once

#include <QByteArrayView>
#include <QString>

namespace Cp932Table {

// Fills the table (from Cp932::toUnicode) if that has not happened yet. Every other function
// calls it too; call it early on the thread that owns the converter, before worker threads run.
void prepare();

// The length of the character at p (after prepare()) (1 or 2 bytes), and its UTF-16 unit through
// ch; ch is 0 when the byte at p is not the start of a valid CP932 character, NUL included (the
// length is then 1).
int unitAt(const uchar* p, const uchar* end, char16_t* ch);

// The text of bytes; each invalid byte becomes U+FFFD (for matching against patterns).
QString decode(QByteArrayView bytes);
// The same written to out, which has room for bytes.size() units; returns the units written.
qsizetype decodeTo(QByteArrayView bytes, char16_t* out);

// The text for copying: each invalid byte becomes "\xHH".
QString decodeEscaped(QByteArrayView bytes);

// Calls part(text, invalid) for alternating runs of valid text and invalid bytes; the invalid
// runs come as upper-case hex pairs separated by blanks ("81 FF").
template <class Part> void decodeParts(QByteArrayView bytes, Part&& part);

} // namespace Cp932Table

template <class Part> void Cp932Table::decodeParts(QByteArrayView bytes, Part&& part)
{
    static const char hex[] = "0123456789ABCDEF";
    prepare();
    const auto* p = reinterpret_cast<const uchar*>(bytes.data());
    const auto* const end = p + bytes.size();
    QString run;
    bool invalid = false;
    while (p < end) {
        char16_t ch = 0;
        const int n = unitAt(p, end, &ch);
        const bool bad = ch == 0;
        if (bad != invalid && !run.isEmpty()) {
            part(run, invalid);
            run.clear();
        }
        invalid = bad;
        if (bad) {
            if (!run.isEmpty())
                run += QLatin1Char(' ');
            run += QLatin1Char(hex[*p >> 4]);
            run += QLatin1Char(hex[*p & 15]);
        } else {
            run += QChar(ch);
        }
        p += n;
    }
    if (!run.isEmpty())
        part(run, invalid);
}
