// The packed lines give back exactly what was packed, at every width a block may choose.
#include "viewer/LinePack.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace {

struct Lines {
    std::vector<quint32> starts, times;
    std::vector<quint16> kinds;
};

// n lines whose starts step by 1 + below(startStep), times by below(timeStep) (some undated),
// kinds below kindRange.
Lines makeLines(std::size_t n, quint32 startStep, quint32 timeStep, quint32 undatedEvery,
                quint32 kindRange, quint32 seed)
{
    std::mt19937 rng(seed);
    Lines l;
    quint32 at = 0, t = 1796119200;
    for (std::size_t i = 0; i < n; ++i) {
        l.starts.push_back(at);
        at += startStep == 1 ? 1 : 1 + rng() % startStep;
        t += timeStep ? rng() % timeStep : 0;
        l.times.push_back(undatedEvery && rng() % undatedEvery == 0 ? 0 : t);
        l.kinds.push_back(quint16(kindRange > 1 ? rng() % kindRange : 0));
    }
    return l;
}

void expectSame(const LinePack& pack, const Lines& l, std::size_t n, const std::string& what)
{
    ASSERT_EQ(pack.size(), n) << what;
    for (std::size_t i = 0; i < n; ++i) {
        ASSERT_EQ(pack.start(i), l.starts[i]) << what << " line " << i;
        ASSERT_EQ(pack.time(i), l.times[i]) << what << " line " << i;
        ASSERT_EQ(pack.kind(i), l.kinds[i]) << what << " line " << i;
        ASSERT_EQ(pack.startsUpTo(l.starts[i]), i + 1) << what << " line " << i;
    }
    std::size_t seen = 0;
    pack.forEach(n / 3, n, [&](std::size_t i, quint16 kind, quint32 time) {
        ASSERT_EQ(i, n / 3 + seen) << what;
        ASSERT_EQ(kind, l.kinds[i]) << what << " line " << i;
        ASSERT_EQ(time, l.times[i]) << what << " line " << i;
        ++seen;
    });
    EXPECT_EQ(seen, n - n / 3) << what;
}

TEST(ViewerPack, EveryWidthGivesBackWhatWasPacked)
{
    const struct {
        const char* what;
        quint32 startStep, timeStep, undatedEvery, kindRange;
        std::size_t maxBytesPerLine; // what the widths allow, the block headers aside
    } cases[] = {
        {"line ends alone", 1, 0, 0, 1, 0},
        {"a router log: a byte a start", 120, 40, 50, 30, 4},
        {"lines of up to 400 bytes", 400, 40, 50, 30, 5},
        {"undated lines among dated ones", 60, 2, 3, 3, 4},
        {"long lines, a clock that jumps", 70000, 1000000, 0, 1, 8},
        {"many kinds", 3, 0, 0, 4000, 3},
        {"sixteen kinds, two a byte", 1, 0, 0, 16, 1},
        {"seventeen kinds", 1, 0, 0, 17, 1},
    };
    for (const auto& c : cases) {
        for (std::size_t n : {std::size_t(1), std::size_t(63), std::size_t(64), std::size_t(65),
                              std::size_t(1000)}) {
            const Lines l = makeLines(n, c.startStep, c.timeStep, c.undatedEvery, c.kindRange, 7);
            LinePack pack;
            pack.pack(l.starts.data(), l.times.data(), l.kinds.data(), n);
            const std::string what = std::string(c.what) + ", " + std::to_string(n) + " lines";
            expectSame(pack, l, n, what);
            EXPECT_LE(pack.heapBytes(), n * c.maxBytesPerLine + (n / 64 + 1) * 20) << what;
            for (std::size_t keep : {std::size_t(0), n / 2, n - 1, n})
                expectSame(pack.first(keep), l, keep, what + ", first " + std::to_string(keep));
        }
    }
}

} // namespace
