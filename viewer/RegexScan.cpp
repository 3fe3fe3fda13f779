// The matcher's expression side. A stretch of lines is decoded once, its lines joined by line
// ends, and the expression runs over all of it in multi-line mode: one call of PCRE2 for many
// lines instead of one or more a line. That gives what each line alone gives as long as no match
// crosses a line end and nothing in the expression looks past its own line; the expressions that
// might are matched line by line, and a match that crosses a line end has the lines it spans
// matched alone again, the search going on after them.
#include "viewer/Search.h"

#include "viewer/Cp932Table.h"

#include <QCoreApplication>

namespace {

// Whether matching lines joined by line ends is sure to give what each line alone gives. Erring
// on the side of no: anything that sees beyond the match (lookaround, \A \z \Z \G, \K), that
// keeps PCRE2 from trying the other ways after a part ran over a line end (atomic groups,
// possessive repeats, the backtracking verbs) or that could switch multi-line mode off (or hide a
// possessive repeat behind blanks).
bool joinable(const QString& p)
{
    const qsizetype n = p.size();
    auto at = [&p, n](qsizetype i) { return i < n ? p[i] : QChar(); };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = p[i];
        const QChar next = at(i + 1);
        if (c == QLatin1Char('\\')) {
            if (!next.isNull() && QStringLiteral("AzZGK").contains(next))
                return false;
            ++i;
            continue;
        }
        if (next == QLatin1Char('+') && QStringLiteral("*+?}").contains(c))
            return false;
        if (c != QLatin1Char('('))
            continue;
        if (next == QLatin1Char('*'))
            return false;
        if (next != QLatin1Char('?'))
            continue;
        const QChar kind = at(i + 2);
        if (kind == QLatin1Char('=') || kind == QLatin1Char('!') || kind == QLatin1Char('>'))
            return false;
        if (kind == QLatin1Char('<') &&
            (at(i + 3) == QLatin1Char('=') || at(i + 3) == QLatin1Char('!')))
            return false;
        for (qsizetype j = i + 2;
             j < n && (p[j].isLetter() || p[j] == QLatin1Char('-') || p[j] == QLatin1Char('^'));
             ++j) {
            // x: blanks may then stand between a repeat and the + that makes it possessive.
            if (p[j] == QLatin1Char('-') || p[j] == QLatin1Char('^') || p[j] == QLatin1Char('x'))
                return false;
        }
    }
    return true;
}

// Lines decoded into one text, joined by line ends: where each starts and ends in it.
struct Slice {
    QString text;
    std::vector<qsizetype> starts, ends;
    std::vector<int> counts;
    std::size_t lineOf(qsizetype pos, std::size_t from) const
    {
        while (from + 1 < starts.size() && starts[from + 1] <= pos)
            ++from;
        return from;
    }
};

constexpr qsizetype SliceBytes = 32 << 10; // one call of PCRE2 at most between looks at stop

int countMatches(const QRegularExpression& re, const QString& text, bool* limited)
{
    int n = 0;
    QRegularExpressionMatchIterator it = re.globalMatch(text);
    while (it.hasNext()) {
        it.next();
        ++n;
    }
    // An iterator that ends invalid ended on an error: the match limit, or PCRE2's stack.
    if (!it.isValid() && limited)
        *limited = true;
    return n;
}

// Lines [from, end of the slice) each alone.
void matchAlone(const QRegularExpression& re, Slice& s, std::size_t from,
                const std::atomic<bool>* stop, bool* limited)
{
    for (std::size_t i = from; i < s.starts.size(); ++i) {
        if (stop && stop->load(std::memory_order_relaxed))
            return;
        s.counts[i] = countMatches(
            re, QString::fromRawData(s.text.constData() + s.starts[i], s.ends[i] - s.starts[i]),
            limited);
    }
}

// The whole slice at once; the lines a match runs over are matched alone, and so is the rest
// after an error, which may have come from lines joined.
void matchJoined(const QRegularExpression& re, Slice& s, const std::atomic<bool>* stop,
                 bool* limited)
{
    const std::size_t n = s.starts.size();
    std::size_t line = 0;
    qsizetype from = 0;
    for (;;) {
        QRegularExpressionMatchIterator it = re.globalMatch(s.text, from);
        qsizetype lastEnd = from;
        bool crossed = false;
        while (it.hasNext()) {
            if (stop && stop->load(std::memory_order_relaxed))
                return;
            const QRegularExpressionMatch m = it.next();
            if (m.capturedStart() > s.ends.back())
                return;
            line = s.lineOf(m.capturedStart(), line);
            const qsizetype end = m.capturedEnd();
            if (end <= s.ends[line]) {
                ++s.counts[line];
                lastEnd = end;
                continue;
            }
            const std::size_t last = s.lineOf(end - 1, line);
            for (std::size_t i = line; i <= last; ++i) {
                s.counts[i] = countMatches(
                    re,
                    QString::fromRawData(s.text.constData() + s.starts[i], s.ends[i] - s.starts[i]),
                    limited);
            }
            if (last + 1 >= n)
                return;
            line = last + 1;
            from = s.starts[line];
            crossed = true;
            break;
        }
        if (crossed)
            continue;
        if (!it.isValid()) {
            line = s.lineOf(lastEnd, line);
            matchAlone(re, s, line, stop, limited);
        }
        return;
    }
}

} // namespace

bool LineMatcher::prepareExpression(QString* error)
{
    // The limit goes in front of the pattern, where PCRE2 takes it; Qt sets none of its own.
    expression_.setPattern(QStringLiteral("(*LIMIT_MATCH=%1)").arg(MatchLimit) + query_.text);
    QRegularExpression::PatternOptions options = QRegularExpression::MultilineOption;
    if (!query_.caseSensitive)
        options |= QRegularExpression::CaseInsensitiveOption;
    expression_.setPatternOptions(options);
    if (!expression_.isValid()) {
        *error = QCoreApplication::translate("LineMatcher", "Not a regular expression: %1")
                     .arg(expression_.errorString());
        return false;
    }
    expression_.optimize();
    joinable_ = joinable(query_.text);
    return true;
}

int LineMatcher::countRegexIn(QByteArrayView line, bool* limited) const
{
    if (line.size() > regexLineBytes_) {
        line = line.first(regexLineBytes_);
        if (limited)
            *limited = true;
    }
    return countMatches(expression_, Cp932Table::decode(line), limited);
}

std::vector<std::pair<qsizetype, qsizetype>> LineMatcher::regexRangesIn(QByteArrayView line) const
{
    std::vector<std::pair<qsizetype, qsizetype>> out;
    line = line.first(qMin<qsizetype>(line.size(), regexLineBytes_));
    const auto* const begin = reinterpret_cast<const uchar*>(line.data());
    const auto* const end = begin + line.size();
    // The byte where each character of the decoded text starts, and one past the last.
    QString text(line.size(), Qt::Uninitialized);
    std::vector<qsizetype> byteOf;
    byteOf.reserve(std::size_t(line.size()) + 1);
    qsizetype units = 0;
    for (const uchar* p = begin; p < end;) {
        char16_t ch;
        const int n = Cp932Table::unitAt(p, end, &ch);
        byteOf.push_back(p - begin);
        text[units++] = ch != 0 ? QChar(ch) : QChar(QChar::ReplacementCharacter);
        p += n;
    }
    text.truncate(units);
    byteOf.push_back(line.size());
    for (auto it = expression_.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (m.capturedLength() > 0)
            out.emplace_back(byteOf[std::size_t(m.capturedStart())],
                             byteOf[std::size_t(m.capturedEnd())]);
    }
    return out;
}

qint64 LineMatcher::scanRegex(const LineIndex& index, qint64 first, qint64 last, qint64 bufferStart,
                              QByteArrayView buffer, std::vector<quint32>* lines,
                              const std::atomic<bool>* stop, bool* limited) const
{
    Slice s;
    std::vector<QByteArrayView> contents;
    qint64 total = 0;
    bool gaveUp = false;
    for (qint64 line = first; line < last;) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        // The next lines, about SliceBytes of them.
        contents.clear();
        qsizetype bytes = 0;
        const qint64 from = line;
        qint64 next = index.lineStart(line) - bufferStart;
        for (; line < last && (contents.empty() || bytes < SliceBytes); ++line) {
            const qint64 b = next;
            next = index.lineNext(line) - bufferStart;
            QByteArrayView c = lineContent(buffer.sliced(b, next - b));
            if (c.size() > regexLineBytes_) {
                c = c.first(regexLineBytes_);
                gaveUp = true;
            }
            contents.push_back(c);
            bytes += c.size() + 1;
        }
        s.text.resize(bytes);
        s.starts.clear();
        s.ends.clear();
        auto* out = reinterpret_cast<char16_t*>(s.text.data());
        qsizetype at = 0;
        for (const QByteArrayView c : contents) {
            s.starts.push_back(at);
            at += Cp932Table::decodeTo(c, out + at);
            s.ends.push_back(at);
            out[at++] = u'\n';
        }
        // The last line ends in a line end too: PCRE2's ^ never matches after a line end that
        // ends the text, which would lose an empty last line. Nothing is found beyond it.
        s.text.truncate(at);
        s.counts.assign(contents.size(), 0);
        if (joinable_)
            matchJoined(expression_, s, stop, &gaveUp);
        else
            matchAlone(expression_, s, 0, stop, &gaveUp);
        for (std::size_t i = 0; i < s.counts.size(); ++i) {
            if (s.counts[i]) {
                total += s.counts[i];
                lines->push_back(quint32(from + qint64(i)));
            }
        }
    }
    if (gaveUp && limited)
        *limited = true;
    return total;
}
