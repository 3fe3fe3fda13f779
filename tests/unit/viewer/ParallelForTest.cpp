// parallelFor on its kept threads: every index once, whatever the count, from passes that run at
// once or inside one another, and a pass that ends while its helpers are still busy elsewhere.
#include "viewer/ParallelFor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

std::vector<int> timesEachRan(std::size_t n)
{
    std::vector<std::atomic<int>> ran(n);
    parallelFor(n, [&](std::size_t i) { ++ran[i]; });
    std::vector<int> out;
    for (auto& r : ran)
        out.push_back(r.load());
    return out;
}

TEST(ParallelFor, EveryIndexOnce)
{
    for (const std::size_t n : {0u, 1u, 2u, 15u, 16u, 17u, 1000u})
        EXPECT_EQ(timesEachRan(n), std::vector<int>(n, 1)) << n;
}

// Passes from several threads at once, each with passes inside its work: the pool's threads can
// all be busy when a pass asks for them, and the pass then does its work itself.
TEST(ParallelFor, PassesAtOnceAndInsideOneAnother)
{
    std::atomic<long> sum{0};
    std::vector<std::thread> callers;
    for (int c = 0; c < 6; ++c)
        callers.emplace_back([&] {
            for (int round = 0; round < 20; ++round)
                parallelFor(8, [&](std::size_t i) {
                    parallelFor(10, [&](std::size_t j) { sum += long(i * 10 + j); });
                });
        });
    for (auto& c : callers)
        c.join();
    // Each inner pass adds 10*i*10 + 45 for i in 0..7: 2800 + 360 a pass of the outer loop.
    EXPECT_EQ(sum.load(), 6L * 20 * (2800 + 360));
}

} // namespace
