// The profile file: a line scan that finds the first matching key and rewrites only its line.
#include "platform/ProfileFile.h"

#include "platform/Cp932.h"

#include <QCoreApplication>

namespace {

struct Line {
    qsizetype begin; // first byte of the line
    qsizetype end;   // past the last byte before CR LF or LF
    qsizetype next;  // first byte of the next line
};

enum class Kind { Other, Section, Key };

struct Parsed {
    Kind kind = Kind::Other;
    QByteArrayView name;
    std::optional<QByteArrayView> value;
};

QList<Line> splitLines(const QByteArray& text)
{
    QList<Line> lines;
    qsizetype pos = 0;
    while (pos < text.size()) {
        qsizetype lf = text.indexOf('\n', pos);
        qsizetype end = lf < 0 ? text.size() : lf;
        qsizetype next = lf < 0 ? text.size() : lf + 1;
        if (end > pos && text.at(end - 1) == '\r')
            --end;
        lines.append({pos, end, next});
        pos = next;
    }
    return lines;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmed(QByteArrayView v)
{
    while (!v.isEmpty() && isBlank(v.front()))
        v = v.sliced(1);
    while (!v.isEmpty() && isBlank(v.back()))
        v.chop(1);
    return v;
}

QByteArrayView unquoted(QByteArrayView v)
{
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.sliced(1, v.size() - 2);
    return v;
}

// Only single-byte letters fold: a trail byte may look like a letter and must match exactly.
bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        auto ca = static_cast<uchar>(a[i]);
        auto cb = static_cast<uchar>(b[i]);
        if (Cp932::asciiUpper(ca) != Cp932::asciiUpper(cb))
            return false;
        if (Cp932::isLeadByte(ca) && i + 1 < a.size()) {
            ++i;
            if (a[i] != b[i])
                return false;
        }
    }
    return true;
}

Parsed parse(QByteArrayView line)
{
    Parsed p;
    QByteArrayView t = trimmed(line);
    if (t.startsWith('[')) {
        qsizetype close = t.indexOf(']');
        if (close > 0) {
            p.kind = Kind::Section;
            p.name = trimmed(t.sliced(1, close - 1));
        }
        return p;
    }
    if (t.isEmpty() || t.startsWith(';'))
        return p;
    p.kind = Kind::Key;
    qsizetype eq = t.indexOf('=');
    if (eq < 0) {
        p.name = t;
        return p;
    }
    p.name = trimmed(t.first(eq));
    p.value = unquoted(trimmed(t.sliced(eq + 1)));
    return p;
}

// Where a key stands in the text: its section's lines and, when present, its own line.
struct Place {
    qsizetype section = -1;    // index of the header line
    qsizetype lastFilled = -1; // last non-blank line of the section
    qsizetype key = -1;        // index of the key's line
    std::optional<QByteArrayView> value;
};

Place locate(const QByteArray& text, const QList<Line>& lines, QByteArrayView section,
             QByteArrayView key)
{
    Place place;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArrayView line =
            QByteArrayView(text).sliced(lines[i].begin, lines[i].end - lines[i].begin);
        Parsed p = parse(line);
        if (p.kind == Kind::Section) {
            if (place.section >= 0)
                break; // only the first matching section counts
            if (sameName(p.name, section))
                place.section = place.lastFilled = i;
            continue;
        }
        if (place.section < 0)
            continue;
        if (!trimmed(line).isEmpty())
            place.lastFilled = i;
        if (p.kind == Kind::Key && sameName(p.name, key)) {
            place.key = i;
            place.value = p.value;
            break;
        }
    }
    return place;
}

bool breaksLine(QByteArrayView v)
{
    return v.contains('\r') || v.contains('\n');
}

bool isWritable(QByteArrayView section, QByteArrayView key, QByteArrayView value)
{
    return !section.isEmpty() && !key.isEmpty() && !breaksLine(section) && !breaksLine(key) &&
           !breaksLine(value) && !section.contains(']') && !key.contains('=') &&
           !key.startsWith('[') && !key.startsWith(';');
}

// What the line ending just before at still lacks before another line may follow it. A last line
// ending in a lone CR reads as ended already (the CR is dropped), so only its LF is missing.
QByteArray lineEndBefore(const QByteArray& text, qsizetype at)
{
    if (at == 0 || text[at - 1] == '\n')
        return {};
    return text[at - 1] == '\r' ? QByteArray("\n") : QByteArray("\r\n");
}

QByteArray keyLine(QByteArrayView name, QByteArrayView value)
{
    return name.toByteArray() + '=' + value.toByteArray() + "\r\n";
}
} // namespace

std::optional<QByteArray> findProfileValue(const QByteArray& text, const QByteArray& section,
                                           const QByteArray& key)
{
    Place place = locate(text, splitLines(text), trimmed(section), trimmed(key));
    if (!place.value)
        return std::nullopt;
    return place.value->toByteArray();
}

std::optional<QByteArray> withProfileValue(const QByteArray& text, const QByteArray& section,
                                           const QByteArray& key, const QByteArray& value)
{
    QByteArrayView s = trimmed(section);
    QByteArrayView k = trimmed(key);
    if (!isWritable(s, k, value))
        return std::nullopt;
    const QList<Line> lines = splitLines(text);
    Place place = locate(text, lines, s, k);
    QByteArray out = text;
    if (place.key >= 0) {
        const Line& line = lines[place.key];
        QByteArrayView own =
            parse(QByteArrayView(text).sliced(line.begin, line.end - line.begin)).name;
        out.replace(line.begin, line.next - line.begin, keyLine(own, value));
        return out;
    }
    if (place.section >= 0) {
        const Line& after = lines[place.lastFilled];
        out.insert(after.next, lineEndBefore(text, after.next) + keyLine(k, value));
        return out;
    }
    out += lineEndBefore(out, out.size());
    out += '[' + s.toByteArray() + "]\r\n" + keyLine(k, value);
    return out;
}
std::optional<QByteArray> withProfileValues(const QByteArray& text, const QByteArray& section,
                                            const ProfileEntries& entries, QString& reason)
{
    QByteArray out = text;
    bool changed = false;
    for (const auto& [key, value] : entries) {
        if (std::optional<QByteArray> next = withProfileValue(out, section, key, value)) {
            out = *next;
            changed = true;
        }
    }
    if (!changed) {
        reason = QCoreApplication::translate("ProfileFile", "nothing to write");
        return std::nullopt;
    }
    return out;
}

qint32 readProfileInt(const QByteArray& value)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < value.size() && (value[i] == '+' || value[i] == '-'))
        negative = value[i++] == '-';
    quint32 result = 0;
    for (; i < value.size() && value[i] >= '0' && value[i] <= '9'; ++i)
        result = result * 10 + static_cast<quint32>(value[i] - '0');
    return static_cast<qint32>(negative ? 0u - result : result);
}

bool writeProfileString(const QString& path, const QByteArray& section, const QByteArray& key,
                        const QByteArray& value)
{
    return writeProfileStrings(path, section, {{key, value}});
}
