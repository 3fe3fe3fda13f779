// Lines of the log as bytes: splitting a text into lines, joining them, and the dated-line test.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

// CR LF, a lone CR and a lone LF each end one line; a final line end adds no empty line.
QList<QByteArray> splitLogLines(const QByteArray& text);
// Every line is followed by CR LF, the last one too; no lines give an empty text.
QByteArray joinLogLines(const QList<QByteArray>& lines);
// The separators of a "YYYY/MM/DD hh:mm:ss" stamp at bytes 5, 8, 11, 14 and 17 (from 1).
bool IsLogDateLine(QByteArrayView line);

// The first CR or LF at or after p, or end.
const char* findLineEnd(const char* p, const char* end);

// Calls visit(begin, length, next) for every line of text without copying it: the line is
// text[begin, begin + length) and the following line starts at next.
template <class Visit> void forEachLogLine(QByteArrayView text, Visit&& visit)
{
    const char* const base = text.data();
    const char* const end = base + text.size();
    const char* p = base;
    while (p < end) {
        const char* stop = findLineEnd(p, end);
        const char* next = stop;
        if (next < end && *next == '\r')
            ++next;
        if (next < end && *next == '\n')
            ++next;
        visit(qsizetype(p - base), qsizetype(stop - p), qsizetype(next - base));
        p = next;
    }
}
