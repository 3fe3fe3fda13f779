// The timeline built again for a new width over an index of 10 M lines (three days, 30 kinds,
// a few lines dated 2000/01/01), as the window does on every resize and every 300 ms while
// indexing: the GUI thread's budget for it is well under 100 ms.
#include "viewer/LineKind.h"
#include "viewer/Timeline.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr qint64 Lines = 10'000'000;
constexpr int PieceLines = 100'000; // about 1 MiB of log
constexpr int Runs = 7;

LineIndex makeIndex()
{
    LineIndex index;
    std::mt19937 rng(5);
    const quint32 from = LineKind::stampTime("2026/12/01 00:00:00");
    const quint32 reset = LineKind::stampTime("2000/01/01 00:00:00");
    const double step = 3.0 * 86400 / double(Lines);
    for (qint64 first = 0; first < Lines; first += PieceLines) {
        std::vector<QByteArray> keys;
        for (int k = 0; k < 30; ++k)
            keys.push_back("kind " + QByteArray::number(k));
        std::vector<quint32> starts, times;
        std::vector<quint16> kinds;
        for (int i = 0; i < PieceLines; ++i) {
            const qint64 line = first + i;
            starts.push_back(quint32(i * 100));
            const bool wrong = line % 2'000'000 == 7;
            times.push_back(wrong ? reset : from + quint32(double(line) * step));
            kinds.push_back(quint16(std::min<int>(29, int(rng() % 64) / 2)));
        }
        index.append(packPiece(first * 100, (first + PieceLines) * 100, starts, times, kinds,
                               std::move(keys)));
    }
    return index;
}

} // namespace

int main()
{
    const LineIndex index = makeIndex();
    const std::vector<bool> shown(std::size_t(index.kinds().size()), true);
    std::printf("| timeline over 10 M lines | width | median ms |\n|---|---|---|\n");
    for (int width : {300, 1151, 2400}) {
        std::vector<double> ms;
        quint32 tallest = 0;
        for (int r = 0; r < Runs; ++r) {
            QElapsedTimer clock;
            clock.start();
            const Timeline t = buildTimeline(index, shown, {width, 14, {}});
            ms.push_back(double(clock.nsecsElapsed()) / 1e6);
            tallest = t.tallest;
        }
        std::sort(ms.begin(), ms.end());
        std::printf("| build for the width (tallest column %u) | %d | %.1f |\n", tallest, width,
                    ms[ms.size() / 2]);
    }
    return 0;
}
