// Search over the log's bytes: plain text (as CP932 bytes, letters a to z folded when asked) or a
// regular expression over each decoded line. Matches count left to right without overlapping,
// and start only where a character starts, never on the second byte of a double-byte one.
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
#include <optional>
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
    // nullptr and the reason for a pattern that cannot be used (a bad expression, a line end).
    static std::shared_ptr<const LineMatcher> make(const SearchQuery& query, QString* error);

    // The matches in one line (its bytes without the line end).
    int countIn(QByteArrayView line) const;
    // The matches in buffer, which holds lines [first, last) of index starting at byte
    // bufferStart; each line with a match is appended to lines. Returns the number of matches.
    qint64 scan(const LineIndex& index, qint64 first, qint64 last, qint64 bufferStart,
                QByteArrayView buffer, std::vector<quint32>* lines) const;

private:
    const char* find(const char* from, const char* end) const;
    bool unitsMatch(const uchar* p, const uchar* end) const;
    qint64 scanPlain(const LineIndex& index, qint64 bufferStart, QByteArrayView buffer,
                     std::vector<quint32>* lines) const;

    SearchQuery query_;
    QByteArray pattern_; // CP932 bytes of a plain query
    QByteArray folded_;  // the same with a to z in upper case, to find candidates
    QRegularExpression expression_;
    bool never_ = false; // a plain text that CP932 cannot hold matches nothing
    std::optional<std::boyer_moore_horspool_searcher<QByteArray::const_iterator>> searcher_;
};

// A line's bytes without its line end.
QByteArrayView lineContent(QByteArrayView withEnd);

struct SearchResult {
    std::vector<quint32> lines; // lines with at least one match, in order
    qint64 matches = 0;
    bool complete = true; // false when a read failed
};

// Runs one search over the whole index on SearchThreads; done is called once, on one of them,
// unless the search is cancelled first.
class SearchRunner {
public:
    SearchRunner(std::shared_ptr<const LogReader> reader, const LineIndex& index,
                 std::shared_ptr<const LineMatcher> matcher,
                 std::function<void(SearchResult&&)> done, qint64 unitBytes = 256 << 10);
    ~SearchRunner();
    void start(int threads = 0);
    void cancel() { cancelled_ = true; }
    // Waits until the work is done (or given up).
    void wait();
    qint64 bytesDone() const { return done_.load(); }
    qint64 bytesTotal() const { return total_; }

private:
    struct Unit {
        qint64 first, last;
        std::vector<quint32> lines;
        qint64 matches = 0;
        bool ok = true;
    };
    void work();
    void finish();

    std::shared_ptr<const LogReader> reader_;
    const LineIndex& index_;
    std::shared_ptr<const LineMatcher> matcher_;
    std::function<void(SearchResult&&)> doneCall_;
    std::vector<Unit> units_;
    qint64 total_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<std::size_t> finished_{0};
    std::atomic<qint64> done_{0};
    std::atomic<bool> cancelled_{false};
    std::mutex lock_; // guards running_
    std::condition_variable ended_;
    int running_ = 0; // jobs on SearchThreads not yet back
};
