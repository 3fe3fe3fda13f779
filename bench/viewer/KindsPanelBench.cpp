// The kinds panel brought up to date once per piece of the index, as the window does while it
// indexes 1 GB (about a thousand pieces), for a router's few dozen kinds and for the table's most.
#include "viewer/KindsPanel.h"

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr int Pieces = 1000;
constexpr int Runs = 3;

// Painted after every update (paint) or once at the end, as when pieces arrive faster than frames.
double run(int kindCount, bool paint)
{
    KindTable kinds;
    std::vector<quint16> ids;
    for (int k = 0; k < kindCount; ++k)
        ids.push_back(kinds.idOf("kind " + QByteArray::number(k) + " of the log"));
    KindsPanel panel;
    panel.resize(300, 600);
    panel.show();
    std::mt19937 rng(3);
    QElapsedTimer clock;
    clock.start();
    for (int p = 0; p < Pieces; ++p) {
        // A piece of ten thousand lines touches the common kinds and a few rare ones.
        for (int n = 0; n < 40; ++n)
            kinds.addCount(ids[std::size_t(rng() % std::min<std::size_t>(ids.size(), 30))], 200);
        for (int n = 0; n < 5; ++n)
            kinds.addCount(ids[std::size_t(rng() % ids.size())], 1);
        panel.update(kinds);
        if (paint)
            QApplication::processEvents();
    }
    QApplication::processEvents();
    return double(clock.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::printf(
        "| kinds panel, %d updates | kinds | median ms | per update ms |\n|---|---|---|---|\n",
        Pieces);
    for (bool paint : {false, true}) {
        for (int kindCount : {40, 4000}) {
            std::vector<double> ms;
            for (int r = 0; r < Runs; ++r)
                ms.push_back(run(kindCount, paint));
            std::sort(ms.begin(), ms.end());
            std::printf("| update%s | %d | %.0f | %.2f |\n", paint ? ", painted each time" : "",
                        kindCount, ms[ms.size() / 2], ms[ms.size() / 2] / Pieces);
        }
    }
    return 0;
}
