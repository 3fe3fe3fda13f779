// Choosing each block's widths, and reading them back.
#include "viewer/LinePack.h"

#include <algorithm>

namespace {

int widthFor(quint32 max)
{
    return max == 0 ? 0 : max <= 0xFF ? 1 : max <= 0xFFFF ? 2 : 4;
}

// Little-endian, as LinePack::load reads it.
void store(std::vector<uchar>& out, int width, quint32 v)
{
    for (int i = 0; i < width; ++i)
        out.push_back(uchar(v >> (8 * i)));
}

} // namespace

void LinePack::pack(const quint32* starts, const quint32* times, const quint16* kinds,
                    std::size_t n)
{
    count_ = n;
    blocks_.clear();
    data_.clear();
    blocks_.reserve((n + BlockLines - 1) / BlockLines);
    std::vector<uchar> bytes; // gathered at its full size, then copied out exactly
    bytes.reserve(n * 8);
    for (std::size_t at = 0; at < n; at += BlockLines) {
        const std::size_t m = qMin<std::size_t>(BlockLines, n - at);
        const quint32* s = starts + at;
        const quint32* t = times + at;
        const quint16* k = kinds + at;
        Block block{};
        block.startBase = s[0];
        block.data = quint32(bytes.size());
        // Starts: one stride for the block, or offsets from its first start.
        const quint32 stride = m > 1 ? s[1] - s[0] : 0;
        bool uniform = stride <= 0xFFFF;
        for (std::size_t j = 2; j < m && uniform; ++j)
            uniform = s[j] - s[j - 1] == stride;
        if (uniform) {
            block.stride = quint16(stride);
        } else {
            block.startWidth = quint8(qMax(1, widthFor(s[m - 1] - s[0])));
            for (std::size_t j = 0; j < m; ++j)
                store(bytes, block.startWidth, s[j] - s[0]);
        }
        // Times: one for the block, or 1 + the distance from its earliest dated time (0 for
        // an undated line).
        if (std::all_of(t, t + m, [&](quint32 v) { return v == t[0]; })) {
            block.timeBase = t[0];
        } else {
            quint32 lo = 0xFFFFFFFFu, hi = 0;
            for (std::size_t j = 0; j < m; ++j) {
                if (t[j]) {
                    lo = qMin(lo, t[j]);
                    hi = qMax(hi, t[j]);
                }
            }
            block.timeBase = lo;
            block.timeWidth = quint8(qMax(1, widthFor(hi - lo + 1)));
            for (std::size_t j = 0; j < m; ++j)
                store(bytes, block.timeWidth, t[j] ? t[j] - lo + 1 : 0);
        }
        // Kinds: one for the block, or the distance from its smallest.
        const auto [kLo, kHi] = std::minmax_element(k, k + m);
        block.kindBase = *kLo;
        block.kindWidth = quint8(widthFor(quint32(*kHi - *kLo)));
        for (std::size_t j = 0; block.kindWidth && j < m; ++j)
            store(bytes, block.kindWidth, quint32(k[j] - *kLo));
        blocks_.push_back(block);
    }
    data_.assign(bytes.begin(), bytes.end());
}

LinePack LinePack::first(std::size_t n) const
{
    LinePack cut;
    cut.count_ = qMin(n, count_);
    const std::size_t blocks = (cut.count_ + BlockLines - 1) / BlockLines;
    cut.blocks_.assign(blocks_.begin(), blocks_.begin() + blocks);
    if (blocks == 0)
        return cut;
    // The last block keeps its widths; its bytes are laid out for the lines it had, so it is
    // laid out again for the lines it keeps.
    const std::size_t b = blocks - 1;
    const Block& k = blocks_[b];
    const std::size_t m = cut.count_ - b * BlockLines;
    cut.data_.assign(data_.begin(), data_.begin() + k.data);
    const uchar* p = data_.data() + k.data;
    cut.data_.insert(cut.data_.end(), p, p + m * k.startWidth);
    p = timesOf(k, b);
    cut.data_.insert(cut.data_.end(), p, p + m * k.timeWidth);
    p = kindsOf(k, b);
    cut.data_.insert(cut.data_.end(), p, p + m * k.kindWidth);
    return cut;
}

quint32 LinePack::start(std::size_t i) const
{
    return startIn(blocks_[i / BlockLines], i % BlockLines);
}

quint32 LinePack::time(std::size_t i) const
{
    const std::size_t b = i / BlockLines;
    const Block& k = blocks_[b];
    if (k.timeWidth == 0)
        return k.timeBase;
    const quint32 v = load(timesOf(k, b), k.timeWidth, i % BlockLines);
    return v ? k.timeBase + v - 1 : 0;
}

quint16 LinePack::kind(std::size_t i) const
{
    const std::size_t b = i / BlockLines;
    const Block& k = blocks_[b];
    if (k.kindWidth == 0)
        return k.kindBase;
    return quint16(k.kindBase + load(kindsOf(k, b), k.kindWidth, i % BlockLines));
}

std::size_t LinePack::startsUpTo(quint32 rel) const
{
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), rel,
                               [](quint32 r, const Block& k) { return r < k.startBase; });
    if (it == blocks_.begin())
        return 0;
    const std::size_t b = std::size_t(it - blocks_.begin()) - 1;
    const Block& k = blocks_[b];
    std::size_t lo = 1, hi = linesIn(b); // the block's first line starts at or before rel
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (startIn(k, mid) <= rel)
            lo = mid + 1;
        else
            hi = mid;
    }
    return b * BlockLines + lo;
}

std::size_t LinePack::heapBytes() const
{
    return blocks_.capacity() * sizeof(Block) + data_.capacity();
}

void LinePack::decode(std::size_t b, std::size_t from, std::size_t to, quint16* kinds,
                      quint32* times) const
{
    const Block& k = blocks_[b];
    if (k.kindWidth == 0) {
        std::fill(kinds + from, kinds + to, k.kindBase);
    } else {
        const uchar* p = kindsOf(k, b);
        for (std::size_t j = from; j < to; ++j)
            kinds[j] = quint16(k.kindBase + load(p, k.kindWidth, j));
    }
    if (k.timeWidth == 0) {
        std::fill(times + from, times + to, k.timeBase);
    } else {
        const uchar* p = timesOf(k, b);
        for (std::size_t j = from; j < to; ++j) {
            const quint32 v = load(p, k.timeWidth, j);
            times[j] = v ? k.timeBase + v - 1 : 0;
        }
    }
}
