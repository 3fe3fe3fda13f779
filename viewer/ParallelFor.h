// Work over many logs on a few threads, for passes that look at each log on its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <functional>
#include <thread>

namespace ParallelPool {
// The number of helper threads a pass may have, besides the thread that asks.
std::size_t helpers();
// Runs loop on up to count of the pool's threads while the caller runs it too, and returns once
// every helper that began has ended; a helper that had not begun by then never does.
void runWith(std::size_t count, const std::function<void()>& loop);
} // namespace ParallelPool

// Runs work(i) for every i in [0, n), each once, on as many threads as there are cores, up to
// sixteen (this one among them), and returns when all are done. The threads are kept from one
// pass to the next: starting and ending them each time made every other thread of the process
// stop for the system to change its memory map, which cost the window more than the passes.
template <class Work> void parallelFor(std::size_t n, Work&& work)
{
    std::atomic<std::size_t> next{0};
    const std::function<void()> loop = [&] {
        for (std::size_t i; (i = next++) < n;)
            work(i);
    };
    const std::size_t helpers = n == 0 ? 0 : std::min(n - 1, ParallelPool::helpers());
    if (helpers == 0)
        loop();
    else
        ParallelPool::runWith(helpers, loop);
}
