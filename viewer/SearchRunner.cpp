// The runner: units of whole lines searched on SearchThreads and handed over in line order; a line
// longer than a piece is read and searched piece by piece, so memory never follows a line's size.
#include "viewer/Search.h"

#include "viewer/SearchThreads.h"

#include <thread>

std::shared_ptr<SearchRunner> SearchRunner::create(std::shared_ptr<const LogReader> reader,
                                                   std::shared_ptr<const LineIndex> index,
                                                   std::shared_ptr<const LineMatcher> matcher,
                                                   qint64 firstLine, Found found, Done done,
                                                   qint64 unitBytes, qint64 pieceBytes)
{
    return std::make_shared<SearchRunner>(std::move(reader), std::move(index), std::move(matcher),
                                          firstLine, std::move(found), std::move(done), unitBytes,
                                          pieceBytes);
}

SearchRunner::SearchRunner(std::shared_ptr<const LogReader> reader,
                           std::shared_ptr<const LineIndex> index,
                           std::shared_ptr<const LineMatcher> matcher, qint64 firstLine,
                           Found found, Done done, qint64 unitBytes, qint64 pieceBytes)
    : reader_(std::move(reader)), index_(std::move(index)), matcher_(std::move(matcher)),
      found_(std::move(found)), doneCall_(std::move(done)), pieceBytes_(qMax<qint64>(1, pieceBytes))
{
    // Units of whole lines, about unitBytes each; a line longer than a piece is a unit alone.
    const LineIndex& lines = *index_;
    const qint64 count = lines.lineCount();
    const qint64 from = qBound<qint64>(0, firstLine, count);
    const qint64 end = count ? lines.lineNext(count - 1) : 0;
    firstByte_ = from < count ? lines.lineStart(from) : end;
    total_ = end - firstByte_;
    auto isLong = [&](qint64 line) {
        return lines.lineNext(line) - lines.lineStart(line) > pieceBytes_;
    };
    for (qint64 first = from; first < count;) {
        const qint64 target = lines.lineStart(first) + unitBytes;
        qint64 last = qMax(first + 1, target >= end ? count : lines.lineAt(target - 1) + 1);
        if (last - 1 > first && isLong(last - 1))
            --last;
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
        if (unit.last == unit.first + 1 && end - begin > pieceBytes_) {
            scanLongLine(unit.first, &chunk);
        } else {
            buffer.resize(end - begin);
            chunk.ok = reader_->read(begin, buffer.data(), end - begin);
            if (chunk.ok)
                chunk.matches =
                    matcher_->scan(index, unit.first, unit.last, begin, QByteArrayView(buffer),
                                   &chunk.lines, &cancelled_, &chunk.limited);
            done_ += end - begin;
        }
        deliver(u, std::move(chunk));
    }
    // An index without lines has no units; the one thread reports the empty result.
    if (units_.empty() && next_.load() == 1 && !cancelled_)
        doneCall_(true);
}

// Plain text in pieces of pieceBytes_, each read with the overlap a match across its end needs
// and begun where the last one said a character starts; an expression over the line's first
// part only, which is then limited.
void SearchRunner::scanLongLine(qint64 line, SearchChunk* chunk)
{
    const qint64 begin = index_->lineStart(line);
    const qint64 end = index_->lineNext(line);
    QByteArray buffer;
    if (matcher_->isRegex()) {
        const qint64 length = qMin(end - begin, matcher_->regexLineBytes() + 2);
        buffer.resize(length);
        chunk->ok = reader_->read(begin, buffer.data(), length);
        QByteArrayView content(buffer);
        if (length == end - begin)
            content = lineContent(content);
        if (chunk->ok)
            chunk->matches = matcher_->countIn(content, &chunk->limited);
        chunk->limited = chunk->limited || length < end - begin;
        done_ += end - begin;
    } else {
        for (qint64 at = begin; at < end && !cancelled_ && chunk->ok;) {
            const qint64 stopAt = qMin(pieceBytes_, end - at);
            const qint64 length = qMin(end - at, stopAt + qint64(matcher_->overlap()));
            buffer.resize(length);
            chunk->ok = reader_->read(at, buffer.data(), length);
            qint64 resume = stopAt;
            if (chunk->ok)
                chunk->matches += matcher_->scanPiece(QByteArrayView(buffer), stopAt, &resume);
            done_ += qMin(resume, end - at);
            at += resume;
        }
    }
    if (chunk->matches > 0)
        chunk->lines.push_back(quint32(line));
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
                       std::shared_ptr<const LineMatcher> matcher, int threads, qint64 unitBytes,
                       qint64 pieceBytes)
{
    SearchResult result;
    auto runner = SearchRunner::create(
        std::move(reader), std::move(index), std::move(matcher), 0,
        [&result](SearchChunk&& c) {
            result.lines.insert(result.lines.end(), c.lines.begin(), c.lines.end());
            result.matches += c.matches;
            result.complete = result.complete && c.ok;
            result.limited = result.limited || c.limited;
        },
        [](bool) {}, unitBytes, pieceBytes);
    runner->start(threads);
    runner->wait();
    return result;
}
