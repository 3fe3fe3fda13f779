// Choosing each block's widths, and reading them back.
#include "viewer/LinePack.h"

#include <algorithm>

namespace {

int widthFor(quint32 max)
{
    return max == 0 ? 0 : max <= 0xFF ? 1 : max <= 0xFFFF ? 2 : 4;
}

// Little-endian, as LinePack::load reads it; out has room.
uchar* store(uchar* out, int width, quint32 v)
{
    for (int i = 0; i < width; ++i)
        *out++ = uchar(v >> (8 * i));
    return out;
}

} // namespace

void LinePack::pack(const quint32* starts, const quint32* times, const quint16* kinds,
                    std::size_t n)
{
    LinePackBuilder builder;
    for (std::size_t i = 0; i < n; ++i)
        builder.add(starts[i], times[i], kinds[i]);
    *this = builder.take();
}

void LinePack::appendBlock(const quint32* s, const quint32* t, const quint16* k, std::size_t m)
{
    uchar bytes[BlockLines * 10]; // the most a block takes
    uchar* out = bytes;
    Block block{};
    block.startBase = s[0];
    block.data = quint32(data_.size());
    // Starts: one stride for the block, or offsets from its first start.
    const quint32 stride = m > 1 ? s[1] - s[0] : 0;
    bool uniform = stride <= 0xFFFF;
    for (std::size_t j = 2; j < m && uniform; ++j)
        uniform = s[j] - s[j - 1] == stride;
    if (uniform) {
        block.stride = quint16(stride);
    } else {
        block.startWidth = quint8(qMax(1, widthFor(s[m - 1] - s[0])));
        // Lines no longer than 255 bytes: a byte each, the distance from the line before.
        quint32 longest = 0;
        for (std::size_t j = 1; j < m; ++j)
            longest = qMax(longest, s[j] - s[j - 1]);
        if (block.startWidth > 1 && longest <= 0xFF) {
            block.startWidth = 1;
            block.steps = 1;
            *out++ = 0;
            for (std::size_t j = 1; j < m; ++j)
                *out++ = uchar(s[j] - s[j - 1]);
        } else {
            for (std::size_t j = 0; j < m; ++j)
                out = store(out, block.startWidth, s[j] - s[0]);
        }
    }
    // Times: one for the block, or 1 + the distance from its earliest dated time (0 for an
    // undated line).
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
            out = store(out, block.timeWidth, t[j] ? t[j] - lo + 1 : 0);
    }
    // Kinds: one for the block, or the distance from its smallest.
    const auto [kLo, kHi] = std::minmax_element(k, k + m);
    block.kindBase = *kLo;
    const int range = *kHi - *kLo;
    block.kindBits = quint8(range == 0 ? 0 : range < 16 ? 4 : range <= 0xFF ? 8 : 16);
    if (block.kindBits == 4) { // two lines a byte: a log with a few kinds in each block
        for (std::size_t j = 0; j < m; j += 2)
            *out++ = uchar((k[j] - *kLo) | (j + 1 < m ? (k[j + 1] - *kLo) << 4 : 0));
    } else {
        for (std::size_t j = 0; block.kindBits && j < m; ++j)
            out = store(out, block.kindBits / 8, quint32(k[j] - *kLo));
    }
    blocks_.push_back(block);
    data_.insert(data_.end(), bytes, out);
    count_ += m;
}

LinePack LinePackBuilder::take()
{
    if (n_ > 0)
        pack_.appendBlock(starts_, times_, kinds_, n_);
    n_ = 0;
    // Copied out at their exact size; the vectors stay for the next stretch, so that growing
    // and shrinking each stretch's own leaves no holes in the heap.
    LinePack out;
    out.count_ = pack_.count_;
    out.blocks_.assign(pack_.blocks_.begin(), pack_.blocks_.end());
    out.data_.assign(pack_.data_.begin(), pack_.data_.end());
    pack_.count_ = 0;
    pack_.blocks_.clear();
    pack_.data_.clear();
    return out;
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
    cut.data_.insert(cut.data_.end(), p, p + (m * k.kindBits + 7) / 8);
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
    if (k.kindBits == 0)
        return k.kindBase;
    return quint16(k.kindBase + loadKind(kindsOf(k, b), k.kindBits, i % BlockLines));
}

std::size_t LinePack::startsUpTo(quint32 rel) const
{
    auto it = std::upper_bound(blocks_.begin(), blocks_.end(), rel,
                               [](quint32 r, const Block& k) { return r < k.startBase; });
    if (it == blocks_.begin())
        return 0;
    const std::size_t b = std::size_t(it - blocks_.begin()) - 1;
    const Block& k = blocks_[b];
    if (k.steps) { // one pass adding up the steps
        const uchar* p = data_.data() + k.data;
        quint32 at = k.startBase;
        std::size_t j = 1;
        for (const std::size_t n = linesIn(b); j < n && (at += p[j]) <= rel; ++j) {
        }
        return b * BlockLines + j;
    }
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

namespace {

// One loop for each width, so that the width is not asked again for every line.
template <int Width>
void decodeTimes(const uchar* p, quint32 base, std::size_t from, std::size_t to, quint32* times)
{
    for (std::size_t j = from; j < to; ++j) {
        quint32 v = p[Width * j];
        if constexpr (Width >= 2)
            v |= quint32(p[Width * j + 1]) << 8;
        if constexpr (Width == 4)
            v |= quint32(p[4 * j + 2]) << 16 | quint32(p[4 * j + 3]) << 24;
        times[j] = v ? base + v - 1 : 0;
    }
}

} // namespace

void LinePack::decode(std::size_t b, std::size_t from, std::size_t to, quint16* kinds,
                      quint32* times) const
{
    const Block& k = blocks_[b];
    const uchar* p = kindsOf(k, b);
    switch (k.kindBits) {
    case 0:
        std::fill(kinds + from, kinds + to, k.kindBase);
        break;
    case 4:
        for (std::size_t j = from; j < to; ++j)
            kinds[j] = quint16(k.kindBase + ((p[j / 2] >> (4 * (j & 1))) & 15));
        break;
    case 8:
        for (std::size_t j = from; j < to; ++j)
            kinds[j] = quint16(k.kindBase + p[j]);
        break;
    default:
        for (std::size_t j = from; j < to; ++j)
            kinds[j] = quint16(k.kindBase + (p[2 * j] | p[2 * j + 1] << 8));
    }
    p = timesOf(k, b);
    switch (k.timeWidth) {
    case 0:
        std::fill(times + from, times + to, k.timeBase);
        break;
    case 1:
        decodeTimes<1>(p, k.timeBase, from, to, times);
        break;
    case 2:
        decodeTimes<2>(p, k.timeBase, from, to, times);
        break;
    default:
        decodeTimes<4>(p, k.timeBase, from, to, times);
    }
}
