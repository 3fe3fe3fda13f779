// Work over many logs on a few threads, for passes that look at each log on its own.
#pragma once

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

// Runs work(i) for every i in [0, n), each once, on as many threads as there are cores, up to
// sixteen (this one among them), and returns when all are done.
template <class Work> void parallelFor(std::size_t n, Work&& work)
{
    std::atomic<std::size_t> next{0};
    auto loop = [&] {
        for (std::size_t i; (i = next++) < n;)
            work(i);
    };
    const std::size_t threads =
        std::min<std::size_t>(n, std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
    std::vector<std::thread> pool;
    for (std::size_t t = 1; t < threads; ++t)
        pool.emplace_back(loop);
    loop();
    for (std::thread& t : pool)
        t.join();
}
