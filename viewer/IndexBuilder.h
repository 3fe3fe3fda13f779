// Builds the line index of a file on worker threads: the file in stretches, each read in chunks
// and scanned for line ends with memchr, the stretches handed over in file order.
#pragma once

#include "platform/LogReader.h"
#include "viewer/LineIndex.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

// Lets so many builder threads work at once, and no more: the logs of many routers are indexed a
// few at a time, each as a whole, while the rest wait for their turn without a core. A builder
// waiting here can still be cancelled at once.
class IndexGate {
public:
    explicit IndexGate(int turns) : free_(turns) {}
    // False when cancelled while waiting.
    bool enter(const std::atomic<bool>& cancelled);
    void leave();

private:
    std::mutex lock_;
    std::condition_variable turn_;
    int free_;
};

struct IndexOptions {
    qint64 stretchBytes = 1 << 20; // one unit of work for one thread
    qint64 chunkBytes = 256 << 10; // one read: small, so eight threads hold little
    int threads = 0;               // 0: as many as the machine has, at most 8
    qint64 from = 0; // where to begin: 0, or a line start (the end of the part already indexed)
    std::shared_ptr<IndexGate> gate; // shared with other builders, or none
};

// Working space that one thread keeps from stretch to stretch.
struct ScanScratch {
    LinePackBuilder lines;
};

// The lines starting in [begin, end) of the file; the whole stretch is read, with one byte
// before it and a line head's worth after it. Returns false when a read fails. scratch, when
// given, is working space that one thread keeps from stretch to stretch.
bool scanStretch(const LogReader& reader, qint64 begin, qint64 end, qint64 chunkBytes,
                 IndexPiece* piece, ScanScratch* scratch = nullptr);

class IndexBuilder {
public:
    // Called in file order, on a worker thread; the last call has last set. ok is false when a
    // read failed (the index then ends before the failed stretch).
    using PieceReady = std::function<void(IndexPiece&& piece, bool last, bool ok)>;

    IndexBuilder(std::shared_ptr<const LogReader> reader, IndexOptions options, PieceReady ready);
    ~IndexBuilder(); // cancels and waits for the threads

    void start();
    void cancel() { cancelled_ = true; }
    // Waits until the work is done (or given up).
    void wait();
    // Bytes scanned so far, for a progress bar; any thread.
    qint64 bytesDone() const { return done_.load(); }
    qint64 bytesTotal() const { return qMax<qint64>(0, reader_->size() - options_.from); }

private:
    void work();
    void deliver(std::size_t stretch, IndexPiece&& piece, bool ok);

    std::shared_ptr<const LogReader> reader_;
    IndexOptions options_;
    PieceReady ready_;
    std::size_t stretches_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<qint64> done_{0};
    std::atomic<bool> cancelled_{false};
    std::mutex lock_; // guards finished_, delivered_, failed_
    std::vector<std::unique_ptr<IndexPiece>> finished_;
    std::vector<bool> ok_;
    std::size_t delivered_ = 0;
    bool failed_ = false;
    std::vector<std::thread> threads_;
};
