// The plain search finds candidates in the chunk as a whole and checks each one against its line;
// the expression search decodes line by line.
#include "viewer/Search.h"

#include "platform/Cp932.h"
#include "viewer/Cp932Table.h"
#include "viewer/SearchThreads.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>

namespace {

void foldInPlace(char* p, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i)
        p[i] = char(Cp932::asciiUpper(uchar(p[i])));
}

} // namespace

QByteArrayView lineContent(QByteArrayView withEnd)
{
    qsizetype n = withEnd.size();
    if (n > 0 && withEnd[n - 1] == '\n')
        --n;
    if (n > 0 && withEnd[n - 1] == '\r')
        --n;
    return withEnd.first(n);
}

std::shared_ptr<const LineMatcher> LineMatcher::make(const SearchQuery& query, QString* error)
{
    Cp932Table::prepare();
    auto m = std::make_shared<LineMatcher>();
    m->query_ = query;
    if (query.text.isEmpty()) {
        *error = QStringLiteral("Nothing to search for");
        return nullptr;
    }
    if (query.regex) {
        m->expression_.setPattern(query.text);
        m->expression_.setPatternOptions(query.caseSensitive
                                             ? QRegularExpression::NoPatternOption
                                             : QRegularExpression::CaseInsensitiveOption);
        if (!m->expression_.isValid()) {
            *error =
                QStringLiteral("Not a regular expression: %1").arg(m->expression_.errorString());
            return nullptr;
        }
        m->expression_.optimize();
        return m;
    }
    if (query.text.contains(QLatin1Char('\r')) || query.text.contains(QLatin1Char('\n'))) {
        *error = QStringLiteral("A line end cannot be searched for: every line is searched alone");
        return nullptr;
    }
    m->pattern_ = Cp932::fromUnicode(query.text);
    m->never_ = Cp932Table::decode(m->pattern_) != query.text;
    m->folded_ = m->pattern_;
    if (!query.caseSensitive)
        foldInPlace(m->folded_.data(), m->folded_.size());
    m->searcher_.emplace(m->folded_.constBegin(), m->folded_.constEnd());
    return m;
}

const char* LineMatcher::find(const char* from, const char* end) const
{
    if (folded_.size() == 1)
        return static_cast<const char*>(std::memchr(from, folded_[0], size_t(end - from)));
    const char* hit = std::search(from, end, *searcher_);
    return hit == end ? nullptr : hit;
}

// The pattern at p, character for character: a double-byte character only against the same
// one, a single byte against the same byte or, without case, the same letter.
bool LineMatcher::unitsMatch(const uchar* p, const uchar* end) const
{
    const auto* q = reinterpret_cast<const uchar*>(pattern_.constData());
    const auto* const qEnd = q + pattern_.size();
    while (q < qEnd) {
        if (p >= end)
            return false;
        char16_t a, b;
        const int n = Cp932Table::unitAt(p, end, &a);
        const int m = Cp932Table::unitAt(q, qEnd, &b);
        if (n != m)
            return false;
        const bool exact = n == 2 || query_.caseSensitive;
        if (exact ? std::memcmp(p, q, size_t(n)) != 0
                  : Cp932::asciiUpper(*p) != Cp932::asciiUpper(*q))
            return false;
        p += n;
        q += m;
    }
    return true;
}

int LineMatcher::countIn(QByteArrayView line) const
{
    if (query_.regex) {
        const QString text = Cp932Table::decode(line);
        int n = 0;
        for (auto it = expression_.globalMatch(text); it.hasNext(); it.next())
            ++n;
        return n;
    }
    if (never_)
        return 0;
    const auto* p = reinterpret_cast<const uchar*>(line.data());
    const auto* const end = p + line.size();
    int n = 0;
    while (p < end) {
        if (unitsMatch(p, end)) {
            ++n;
            p += pattern_.size();
            continue;
        }
        char16_t ch;
        p += Cp932Table::unitAt(p, end, &ch);
    }
    return n;
}

std::vector<std::pair<qsizetype, qsizetype>> LineMatcher::rangesIn(QByteArrayView line) const
{
    std::vector<std::pair<qsizetype, qsizetype>> out;
    const auto* const begin = reinterpret_cast<const uchar*>(line.data());
    const auto* const end = begin + line.size();
    if (query_.regex) {
        // The byte where each character of the decoded text starts, and one past the last.
        QString text;
        std::vector<qsizetype> byteOf;
        text.reserve(line.size());
        byteOf.reserve(std::size_t(line.size()) + 1);
        for (const uchar* p = begin; p < end;) {
            char16_t ch;
            const int n = Cp932Table::unitAt(p, end, &ch);
            byteOf.push_back(p - begin);
            text.append(QChar(ch));
            p += n;
        }
        byteOf.push_back(line.size());
        for (auto it = expression_.globalMatch(text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            if (m.capturedLength() > 0)
                out.emplace_back(byteOf[std::size_t(m.capturedStart())],
                                 byteOf[std::size_t(m.capturedEnd())]);
        }
        return out;
    }
    if (never_)
        return out;
    for (const uchar* p = begin; p < end;) {
        if (unitsMatch(p, end)) {
            out.emplace_back(p - begin, p - begin + pattern_.size());
            p += pattern_.size();
            continue;
        }
        char16_t ch;
        p += Cp932Table::unitAt(p, end, &ch);
    }
    return out;
}

qint64 LineMatcher::scan(const LineIndex& index, qint64 first, qint64 last, qint64 bufferStart,
                         QByteArrayView buffer, std::vector<quint32>* lines,
                         const std::atomic<bool>* stop) const
{
    if (!query_.regex)
        return never_ ? 0 : scanPlain(index, bufferStart, buffer, lines);
    qint64 total = 0;
    for (qint64 line = first; line < last; ++line) {
        if (stop && stop->load(std::memory_order_relaxed))
            break;
        const qint64 s = index.lineStart(line) - bufferStart;
        const qint64 e = index.lineNext(line) - bufferStart;
        if (const int n = countIn(lineContent(buffer.sliced(s, e - s)))) {
            total += n;
            lines->push_back(quint32(line));
        }
    }
    return total;
}

qint64 LineMatcher::scanPlain(const LineIndex& index, qint64 bufferStart, QByteArrayView buffer,
                              std::vector<quint32>* lines) const
{
    QByteArray foldedCopy;
    const char* hay = buffer.data();
    if (!query_.caseSensitive) {
        foldedCopy = buffer.toByteArray();
        foldInPlace(foldedCopy.data(), foldedCopy.size());
        hay = foldedCopy.constData();
    }
    const auto* const base = reinterpret_cast<const uchar*>(buffer.data());
    const qsizetype size = buffer.size();
    qint64 total = 0;
    qint64 line = -1, lineBegin = 0, lineEnd = 0; // the candidate's line, as offsets in buffer
    qint64 cursor = 0; // a character start within the line, at or before the next candidate
    qsizetype pos = 0;
    while (pos < size) {
        const char* hit = find(hay + pos, hay + size);
        if (!hit)
            break;
        const qint64 at = hit - hay;
        if (line < 0 || at >= lineEnd) {
            line = index.lineAt(bufferStart + at);
            lineBegin = index.lineStart(line) - bufferStart;
            const qint64 next = index.lineNext(line) - bufferStart;
            lineEnd = lineBegin + lineContent(buffer.sliced(lineBegin, next - lineBegin)).size();
            cursor = lineBegin;
        }
        char16_t ch;
        while (cursor < at)
            cursor += Cp932Table::unitAt(base + cursor, base + lineEnd, &ch);
        if (cursor == at && at + pattern_.size() <= lineEnd &&
            unitsMatch(base + at, base + lineEnd)) {
            ++total;
            if (lines->empty() || lines->back() != quint32(line))
                lines->push_back(quint32(line));
            pos = at + pattern_.size();
            cursor = pos;
        } else {
            pos = at + 1;
        }
    }
    return total;
}

std::shared_ptr<SearchRunner> SearchRunner::create(std::shared_ptr<const LogReader> reader,
                                                   std::shared_ptr<const LineIndex> index,
                                                   std::shared_ptr<const LineMatcher> matcher,
                                                   qint64 firstLine, Found found, Done done,
                                                   qint64 unitBytes)
{
    return std::make_shared<SearchRunner>(std::move(reader), std::move(index), std::move(matcher),
                                          firstLine, std::move(found), std::move(done), unitBytes);
}

SearchRunner::SearchRunner(std::shared_ptr<const LogReader> reader,
                           std::shared_ptr<const LineIndex> index,
                           std::shared_ptr<const LineMatcher> matcher, qint64 firstLine,
                           Found found, Done done, qint64 unitBytes)
    : reader_(std::move(reader)), index_(std::move(index)), matcher_(std::move(matcher)),
      found_(std::move(found)), doneCall_(std::move(done))
{
    // Units of whole lines, about unitBytes each.
    const LineIndex& lines = *index_;
    const qint64 count = lines.lineCount();
    const qint64 from = qBound<qint64>(0, firstLine, count);
    const qint64 end = count ? lines.lineNext(count - 1) : 0;
    firstByte_ = from < count ? lines.lineStart(from) : end;
    total_ = end - firstByte_;
    for (qint64 first = from; first < count;) {
        const qint64 target = lines.lineStart(first) + unitBytes;
        const qint64 last = qMax(first + 1, target >= end ? count : lines.lineAt(target - 1) + 1);
        units_.push_back({first, last});
        first = last;
    }
    parked_.resize(units_.size());
}

void SearchRunner::wait()
{
    std::unique_lock<std::mutex> hold(lock_);
    ended_.wait(hold, [this] { return running_ == 0; });
}

void SearchRunner::start(int threads)
{
    int n = threads > 0 ? threads : int(qBound(1u, std::thread::hardware_concurrency(), 8u));
    n = int(qMax<std::size_t>(1, qMin<std::size_t>(std::size_t(n), units_.size())));
    {
        std::lock_guard<std::mutex> hold(lock_);
        running_ = n;
    }
    for (int i = 0; i < n; ++i)
        SearchThreads::run([self = shared_from_this()] {
            self->work();
            std::lock_guard<std::mutex> hold(self->lock_);
            if (--self->running_ == 0)
                self->ended_.notify_all();
        });
}

void SearchRunner::work()
{
    QByteArray buffer;
    const LineIndex& index = *index_;
    for (;;) {
        const std::size_t u = next_++;
        if (u >= units_.size() || cancelled_)
            break;
        const Unit& unit = units_[u];
        SearchChunk chunk;
        chunk.firstLine = unit.first;
        chunk.endLine = unit.last;
        const qint64 begin = index.lineStart(unit.first);
        const qint64 end = index.lineNext(unit.last - 1);
        buffer.resize(end - begin);
        chunk.ok = reader_->read(begin, buffer.data(), end - begin);
        if (chunk.ok)
            chunk.matches = matcher_->scan(index, unit.first, unit.last, begin,
                                           QByteArrayView(buffer), &chunk.lines, &cancelled_);
        done_ += end - begin;
        deliver(u, std::move(chunk));
    }
    // An index without lines has no units; the one thread reports the empty result.
    if (units_.empty() && next_.load() == 1 && !cancelled_)
        doneCall_(true);
}

// Whoever finishes the unit that is next in order hands it over, and every finished one after
// it; the others only park theirs. The lock keeps the hand-overs in order.
void SearchRunner::deliver(std::size_t unit, SearchChunk&& chunk)
{
    std::lock_guard<std::mutex> hold(lock_);
    parked_[unit] = std::make_unique<SearchChunk>(std::move(chunk));
    while (delivered_ < units_.size() && parked_[delivered_] && !cancelled_) {
        std::unique_ptr<SearchChunk> c = std::move(parked_[delivered_++]);
        allOk_ = allOk_ && c->ok;
        found_(std::move(*c));
        if (delivered_ == units_.size())
            doneCall_(allOk_);
    }
}

SearchResult searchAll(std::shared_ptr<const LogReader> reader,
                       std::shared_ptr<const LineIndex> index,
                       std::shared_ptr<const LineMatcher> matcher, int threads, qint64 unitBytes)
{
    SearchResult result;
    auto runner = SearchRunner::create(
        std::move(reader), std::move(index), std::move(matcher), 0,
        [&result](SearchChunk&& c) {
            result.lines.insert(result.lines.end(), c.lines.begin(), c.lines.end());
            result.matches += c.matches;
            result.complete = result.complete && c.ok;
        },
        [](bool) {}, unitBytes);
    runner->start(threads);
    runner->wait();
    return result;
}
