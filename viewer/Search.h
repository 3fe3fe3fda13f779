// Search over the log's bytes: plain text (as CP932 bytes, letters a to z folded when asked) or a
// regular expression over the decoded lines, each line alone. Matches count left to right without
// overlapping, and start only where a character starts, never on the second byte of a double-byte
// one. Memory follows the stretch being searched, never a whole long line.
#pragma once

#include "platform/LogReader.h"
#include "viewer/LineIndex.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

struct SearchQuery {
    QString text;
    bool regex = false;
    bool caseSensitive = false;
    bool operator==(const SearchQuery&) const = default;
};

// One query made ready for matching; const and safe to share between threads.
class LineMatcher {
public:
    // The work PCRE2 may do from one start of a match before it gives up; a line that needs
    // more is counted as limited (a few milliseconds at most, so that a cancel is never far).
    static constexpr int MatchLimit = 100000;
    // An expression sees this much of a line at most; a longer line is limited.
    static constexpr qint64 RegexLineBytes = 16 << 20;

    // nullptr and the reason for a pattern that cannot be used (a bad expression, a line end).
    static std::shared_ptr<const LineMatcher> make(const SearchQuery& query, QString* error,
                                                   qint64 regexLineBytes = RegexLineBytes);

    bool isRegex() const { return query_.regex; }
    // The matches in one line (its bytes without the line end); limited is set when the
    // expression gave up on it or saw only its first part.
    int countIn(QByteArrayView line, bool* limited = nullptr) const;
    // Where they are: [begin, end) byte offsets into line, left to right, for the list to mark.
    std::vector<std::pair<qsizetype, qsizetype>> rangesIn(QByteArrayView line) const;
    // The matches in buffer, which holds lines [first, last) of index starting at byte
    // bufferStart; each line with a match is appended to lines. Returns the number of matches.
    // A set stop ends the scan early (the result is then of no use).
    qint64 scan(const LineIndex& index, qint64 first, qint64 last, qint64 bufferStart,
                QByteArrayView buffer, std::vector<quint32>* lines,
                const std::atomic<bool>* stop = nullptr, bool* limited = nullptr) const;

    // Plain text in one stretch of a long line, piece beginning at a character start: the
    // matches that start before stopAt. piece holds stopAt + overlap() bytes or runs to the
    // line's end; *resume is where the next stretch begins, the first character start at or
    // after stopAt outside a match.
    qint64 scanPiece(QByteArrayView piece, qint64 stopAt, qint64* resume) const;
    qsizetype overlap() const { return qMax<qsizetype>(1, pattern_.size() - 1); }
    qint64 regexLineBytes() const { return regexLineBytes_; }

private:
    // Candidates are found by one byte of the pattern (both cases of a letter when case does
    // not count), the rarest in the text at hand, at offset into the pattern.
    struct Key {
        qsizetype offset = 0;
        uchar byte = 0, other = 0;
        bool two = false;
    };
    struct Finder;
    Key keyFor(const uchar* sample, qsizetype size) const;
    bool unitsMatch(const uchar* p, const uchar* end) const;
    bool bytesMatch(const uchar* p) const;
    qint64 plainIn(const uchar* line, qint64 size, qint64 stopAt, qint64* resume,
                   std::vector<std::pair<qsizetype, qsizetype>>* ranges, const Key& key) const;
    qint64 scanPlain(const LineIndex& index, qint64 bufferStart, QByteArrayView buffer,
                     std::vector<quint32>* lines) const;
    qint64 scanRegex(const LineIndex& index, qint64 first, qint64 last, qint64 bufferStart,
                     QByteArrayView buffer, std::vector<quint32>* lines,
                     const std::atomic<bool>* stop, bool* limited) const;
    bool prepareExpression(QString* error);
    int countRegexIn(QByteArrayView line, bool* limited) const;
    std::vector<std::pair<qsizetype, qsizetype>> regexRangesIn(QByteArrayView line) const;

    SearchQuery query_;
    QByteArray pattern_; // CP932 bytes of a plain query
    QByteArray folded_;  // the same with a to z in upper case
    Key key_;            // for text not seen before: by how often bytes turn up in a log
    QRegularExpression expression_;
    // Whether the expression may run over many lines joined by line ends at once: only when no
    // part of it can tell that from lines matched alone.
    bool joinable_ = false;
    qint64 regexLineBytes_ = RegexLineBytes;
    bool never_ = false; // a plain text that CP932 cannot hold matches nothing
};

// A line's bytes without its line end.
QByteArrayView lineContent(QByteArrayView withEnd);

struct SearchResult {
    std::vector<quint32> lines; // lines with at least one match, in order
    qint64 matches = 0;
    bool complete = true; // false when a read failed
    bool limited = false; // the expression gave up on a line or saw only part of one
};

// What one stretch of the search found: the lines [firstLine, endLine) were searched.
struct SearchChunk {
    qint64 firstLine = 0;
    qint64 endLine = 0;
    std::vector<quint32> lines;
    qint64 matches = 0;
    bool ok = true;
    bool limited = false; // as in SearchResult
};

// Runs one search over the index from a line on, on SearchThreads. The stretches are handed to
// found in line order as they finish, so that the first matches show while the rest is searched;
// done follows the last of them, unless the search was cancelled. Both run on a search thread.
//
// Nobody ever waits for a search: the jobs own the runner (and through it the index and the
// reader), so a cancelled one may run out its current stretch after its owner is long gone.
class SearchRunner : public std::enable_shared_from_this<SearchRunner> {
public:
    using Found = std::function<void(SearchChunk&&)>;
    using Done = std::function<void(bool complete)>;

    static std::shared_ptr<SearchRunner>
    create(std::shared_ptr<const LogReader> reader, std::shared_ptr<const LineIndex> index,
           std::shared_ptr<const LineMatcher> matcher, qint64 firstLine, Found found, Done done,
           qint64 unitBytes = 256 << 10, qint64 pieceBytes = 4 << 20);
    void start(int threads = 0);
    // Takes effect within the stretch being searched; never waits.
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }
    // Blocks until every job is back: for tests and benchmarks only, never for a window.
    void wait();
    qint64 bytesDone() const { return done_.load(); }
    qint64 bytesTotal() const { return total_; }

    SearchRunner(std::shared_ptr<const LogReader> reader, std::shared_ptr<const LineIndex> index,
                 std::shared_ptr<const LineMatcher> matcher, qint64 firstLine, Found found,
                 Done done, qint64 unitBytes, qint64 pieceBytes);

private:
    struct Unit {
        qint64 first, last;
    };
    void work();
    void scanLongLine(qint64 line, SearchChunk* chunk);
    void deliver(std::size_t unit, SearchChunk&& chunk);

    std::shared_ptr<const LogReader> reader_;
    std::shared_ptr<const LineIndex> index_;
    std::shared_ptr<const LineMatcher> matcher_;
    Found found_;
    Done doneCall_;
    std::vector<Unit> units_;
    qint64 pieceBytes_ = 4 << 20; // a line longer than this is read piece by piece
    qint64 firstByte_ = 0;
    qint64 total_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<qint64> done_{0};
    std::atomic<bool> cancelled_{false};
    std::mutex lock_; // guards parked_, delivered_, allOk_, running_
    std::condition_variable ended_;
    std::vector<std::unique_ptr<SearchChunk>> parked_;
    std::size_t delivered_ = 0;
    bool allOk_ = true;
    int running_ = 0; // jobs on SearchThreads not yet back
};

// The whole search at once, on the calling thread's behalf (tests, benchmarks, the fuzz target).
SearchResult searchAll(std::shared_ptr<const LogReader> reader,
                       std::shared_ptr<const LineIndex> index,
                       std::shared_ptr<const LineMatcher> matcher, int threads = 0,
                       qint64 unitBytes = 256 << 10, qint64 pieceBytes = 4 << 20);
