// The kind rules: where a message's fixed words end and its addresses and numbers begin.
#include "viewer/LineKind.h"

#include "logfile/LogLines.h"

#include <cstring>

namespace {

bool isDigit(uchar c)
{
    return c >= '0' && c <= '9';
}

bool isHex(uchar c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar (H. Hinnant's method).
qint64 daysFromCivil(int y, int m, int d)
{
    y -= m <= 2;
    const int era = (y >= 0 ? y : y - 399) / 400;
    const int yoe = y - era * 400;
    const int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return qint64(era) * 146097 + doe - 719468;
}

int number(QByteArrayView s, int at, int len, bool* ok)
{
    int v = 0;
    for (int i = at; i < at + len; ++i) {
        if (!isDigit(uchar(s[i])))
            *ok = false;
        v = v * 10 + (uchar(s[i]) - '0');
    }
    return v;
}

// A word that is an address or a number: it starts with a digit (192.0.2.1, 1234, 00:a0:de...),
// or it is hex groups with colons (fe80::1, a0:de:01:02:03:04).
bool endsKind(QByteArrayView word)
{
    if (word.isEmpty())
        return false;
    if (isDigit(uchar(word[0])))
        return true;
    int colons = 0;
    for (char c : word) {
        if (c == ':')
            ++colons;
        else if (!isHex(uchar(c)) && c != '[' && c != ']')
            return false;
    }
    return colons >= 2;
}

// Appends word to key, each run of three or more digits as "…" (CP932 81 63): counters and
// filter numbers differ from line to line, interface numbers (LAN2, PP[01]) name a place.
qsizetype appendWord(QByteArrayView word, char* key, qsizetype at)
{
    qsizetype i = 0;
    while (i < word.size() && at < LineKind::KeyBytes + 8) {
        qsizetype run = 0;
        while (i + run < word.size() && isDigit(uchar(word[i + run])))
            ++run;
        if (run >= 3) {
            key[at++] = char(0x81);
            key[at++] = char(0x63);
            i += run;
        } else if (run > 0) {
            for (qsizetype k = 0; k < run; ++k)
                key[at++] = word[i + k];
            i += run;
        } else {
            // A double-byte character goes whole, so that a cut never splits one.
            const bool lead = (uchar(word[i]) >= 0x81 && uchar(word[i]) <= 0x9F) ||
                              (uchar(word[i]) >= 0xE0 && uchar(word[i]) <= 0xFC);
            key[at++] = word[i++];
            if (lead && i < word.size())
                key[at++] = word[i++];
        }
    }
    return at;
}

} // namespace

bool LineKind::isSeparator(QByteArrayView line)
{
    if (line.size() != 40)
        return false;
    for (char c : line) {
        if (c != '=')
            return false;
    }
    return true;
}

quint32 LineKind::stampTime(QByteArrayView line)
{
    if (line.size() < 19 || !IsLogDateLine(line))
        return 0;
    bool ok = true;
    const int y = number(line, 0, 4, &ok), mo = number(line, 5, 2, &ok),
              d = number(line, 8, 2, &ok);
    const int h = number(line, 11, 2, &ok), mi = number(line, 14, 2, &ok);
    const int s = number(line, 17, 2, &ok);
    if (!ok || y < 1970 || mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return 0;
    const qint64 t = daysFromCivil(y, mo, d) * 86400 + h * 3600 + mi * 60 + s;
    return (t <= 0 || t > 0xFFFFFFFFLL) ? 0 : quint32(t);
}

qsizetype LineKind::kindKey(QByteArrayView line, char (&key)[KeyBytes + 16])
{
    const QByteArray fixed = isSeparator(line)      ? separatorKey()
                             : !IsLogDateLine(line) ? undatedKey()
                                                    : QByteArray();
    if (!fixed.isEmpty()) {
        std::memcpy(key, fixed.constData(), size_t(fixed.size()));
        return fixed.size();
    }
    // The message: after the stamp (or what there is of it), a colon and blanks.
    qsizetype p = qMin<qsizetype>(19, line.size());
    if (p < line.size() && line[p] == ':')
        ++p;
    qsizetype at = 0;
    while (p < line.size() && at < KeyBytes) {
        while (p < line.size() && line[p] == ' ')
            ++p;
        qsizetype q = p;
        while (q < line.size() && line[q] != ' ')
            ++q;
        const QByteArrayView word = line.sliced(p, q - p);
        if (word.isEmpty() || endsKind(word))
            break;
        if (at > 0)
            key[at++] = ' ';
        at = appendWord(word, key, at);
        p = q;
    }
    if (at == 0) { // a message that starts with a number
        key[at++] = char(0x81);
        key[at++] = char(0x63);
    }
    return at;
}

QByteArray LineKind::kindKeyOf(QByteArrayView line)
{
    char key[KeyBytes + 16];
    const qsizetype n = kindKey(line.first(qMin(line.size(), HeadBytes)), key);
    return QByteArray(key, n);
}
