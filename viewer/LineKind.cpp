// The kind rules: where a message's fixed words end and its addresses and numbers begin.
#include "viewer/LineKind.h"

#include "logfile/LogLines.h"

#include <array>
#include <cstring>

namespace {

bool isDigit(uchar c)
{
    return c >= '0' && c <= '9';
}

// What a byte is to the kind rule; one lookup per byte of every message.
enum ByteClass : uchar { Letter, Blank, Digit, Colon, HexOrBracket, Lead };

constexpr std::array<uchar, 256> makeByteClasses()
{
    std::array<uchar, 256> t{};
    for (int c = 0; c < 256; ++c) {
        if (c == ' ')
            t[c] = Blank;
        else if (c >= '0' && c <= '9')
            t[c] = Digit;
        else if (c == ':')
            t[c] = Colon;
        else if ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '[' || c == ']')
            t[c] = HexOrBracket;
        else if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC))
            t[c] = Lead;
        else
            t[c] = Letter; // any other byte: part of a word that is no address
    }
    return t;
}
constexpr std::array<uchar, 256> byteClass = makeByteClasses();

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
    // Lines come in date order mostly: the day of the line before is reused.
    thread_local int lastY = 0, lastMo = 0, lastD = 0;
    thread_local qint64 lastDays = 0;
    if (y != lastY || mo != lastMo || d != lastD) {
        lastDays = daysFromCivil(y, mo, d);
        lastY = y;
        lastMo = mo;
        lastD = d;
    }
    const qint64 t = lastDays * 86400 + h * 3600 + mi * 60 + s;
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
    // The message: after the stamp (or what there is of it), a colon and blanks. One pass over
    // its words, since every line of the file comes through here.
    const char* const s = line.data();
    const qsizetype n = line.size();
    qsizetype p = qMin<qsizetype>(19, n);
    if (p < n && s[p] == ':')
        ++p;
    qsizetype at = 0;
    while (p < n && at < KeyBytes) {
        while (p < n && s[p] == ' ')
            ++p;
        if (p >= n || isDigit(uchar(s[p])))
            break; // a number, or an address such as 192.0.2.1 or 00:a0:de:...
        const qsizetype wordStart = at;
        if (at > 0)
            key[at++] = ' ';
        bool hexOnly = true;
        int colons = 0, run = 0;
        // A run of three or more digits (a counter, a filter number) becomes "…" (CP932 81 63).
        auto elide = [&] {
            at -= run;
            key[at++] = char(0x81);
            key[at++] = char(0x63);
        };
        for (; p < n && at < KeyBytes + 8; ++p) {
            const uchar c = uchar(s[p]);
            const uchar cls = byteClass[c];
            if (cls == Letter) { // the common case: a letter of a word
                if (run >= 3)
                    elide();
                run = 0;
                hexOnly = false;
                key[at++] = char(c);
                continue;
            }
            if (cls == Blank)
                break;
            if (cls == Digit) {
                key[at++] = char(c);
                ++run;
                continue;
            }
            if (run >= 3)
                elide();
            run = 0;
            colons += cls == Colon;
            key[at++] = char(c);
            // A double-byte character goes whole, so that a cut never splits one.
            if (cls == Lead) {
                hexOnly = false;
                if (p + 1 < n)
                    key[at++] = s[++p];
            }
        }
        if (run >= 3)
            elide();
        if (hexOnly && colons >= 2) { // fe80::1, a0:de:01:02:03:04
            at = wordStart;
            break;
        }
        while (p < n && s[p] != ' ')
            ++p;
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
