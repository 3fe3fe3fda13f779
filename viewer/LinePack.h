// The lines of one stretch of the log, packed: blocks of 64 lines, each storing its starts, times
// and kinds in as few bytes as that block needs (none at all when they do not vary).
#pragma once

#include <QtGlobal>

#include <vector>

// A file of line ends alone has a line every byte or two, so a line must cost well under a byte
// there; a router log's lines are ~100 bytes and a few seconds apart, so a byte a start (its
// distance from the line before, when no line of the block is longer than 255 bytes) and a byte
// or two a time suffice. Every block is addressed directly, so a line is found within a block
// of 64 without a scan of more.
class LinePack {
public:
    static constexpr int BlockLines = 64;

    // Packs n lines: their starts (rising) relative to the stretch, their times (0 undated) and
    // their kinds (the stretch's own ids).
    void pack(const quint32* starts, const quint32* times, const quint16* kinds, std::size_t n);
    // The first n lines alone.
    LinePack first(std::size_t n) const;

    std::size_t size() const { return count_; }
    bool empty() const { return count_ == 0; }
    quint32 start(std::size_t i) const;
    quint32 time(std::size_t i) const;
    quint16 kind(std::size_t i) const;
    // How many lines start at or before rel.
    std::size_t startsUpTo(quint32 rel) const;
    // The heap the pack holds, for the memory bench.
    std::size_t heapBytes() const;

    // Lines [first, last): visit(i, kind, time), a block decoded at a time.
    template <class Visit> void forEach(std::size_t first, std::size_t last, Visit&& visit) const;

private:
    friend class LinePackBuilder;
    void appendBlock(const quint32* s, const quint32* t, const quint16* k, std::size_t m);

    struct Block {
        quint32 startBase; // the block's first start
        quint32 timeBase;  // width 0: every line's time; else the earliest dated time
        quint32 data;      // where the block's bytes begin: starts, times, kinds
        quint16 stride;    // width 0: starts are startBase + j * stride
        quint16 kindBase;  // width 0: every line's kind; else the smallest
        quint8 startWidth; // bytes a line: 0, 1, 2 or 4
        quint8 timeWidth;
        quint8 kindBits; // bits a line: 0, 4, 8 or 16
        quint8 steps;    // startWidth 1: each byte is the distance from the line before
    };
    static quint32 load(const uchar* p, int width, std::size_t j)
    {
        switch (width) {
        case 1:
            return p[j];
        case 2:
            p += 2 * j;
            return quint32(p[0]) | quint32(p[1]) << 8;
        default:
            p += 4 * j;
            return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
        }
    }
    static quint32 loadKind(const uchar* p, int bits, std::size_t j)
    {
        return bits == 4 ? (p[j / 2] >> (4 * (j & 1))) & 15 : load(p, bits / 8, j);
    }
    std::size_t linesIn(std::size_t b) const
    {
        return qMin<std::size_t>(BlockLines, count_ - b * BlockLines);
    }
    const uchar* timesOf(const Block& k, std::size_t b) const
    {
        return data_.data() + k.data + linesIn(b) * k.startWidth;
    }
    const uchar* kindsOf(const Block& k, std::size_t b) const
    {
        return timesOf(k, b) + linesIn(b) * k.timeWidth;
    }
    quint32 startIn(const Block& k, std::size_t j) const
    {
        if (k.steps) {
            const uchar* p = data_.data() + k.data;
            quint32 sum = 0;
            for (std::size_t i = 1; i <= j; ++i)
                sum += p[i];
            return k.startBase + sum;
        }
        return k.startWidth == 0 ? k.startBase + quint32(j) * k.stride
                                 : k.startBase + load(data_.data() + k.data, k.startWidth, j);
    }
    void decode(std::size_t b, std::size_t from, std::size_t to, quint16* kinds,
                quint32* times) const;

    std::vector<Block> blocks_;
    std::vector<uchar> data_;
    std::size_t count_ = 0;
};

// Lines added one at a time, packed a block at a time: a thread keeps one from stretch to
// stretch, so that it holds one block of lines unpacked and never a whole stretch of them.
class LinePackBuilder {
public:
    void add(quint32 start, quint32 time, quint16 kind)
    {
        starts_[n_] = start;
        times_[n_] = time;
        kinds_[n_] = kind;
        if (++n_ == LinePack::BlockLines) {
            pack_.appendBlock(starts_, times_, kinds_, n_);
            n_ = 0;
        }
    }
    // The lines added since the last take, which starts anew.
    LinePack take();

private:
    LinePack pack_;
    quint32 starts_[LinePack::BlockLines];
    quint32 times_[LinePack::BlockLines];
    quint16 kinds_[LinePack::BlockLines];
    std::size_t n_ = 0;
};

template <class Visit>
void LinePack::forEach(std::size_t first, std::size_t last, Visit&& visit) const
{
    quint16 kinds[BlockLines];
    quint32 times[BlockLines];
    last = qMin(last, count_);
    while (first < last) {
        const std::size_t b = first / BlockLines;
        const std::size_t from = first - b * BlockLines;
        const std::size_t to = qMin<std::size_t>(BlockLines, last - b * BlockLines);
        decode(b, from, to, kinds, times);
        for (std::size_t j = from; j < to; ++j)
            visit(b * BlockLines + j, kinds[j], times[j]);
        first = b * BlockLines + to;
    }
}
