// The threads of parallelFor: started once, as a pass first needs them, and kept.
#include "viewer/ParallelFor.h"

#include "viewer/KeptThreads.h"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// What a pass's helpers share with the caller; a helper that comes too late finds it closed.
struct Pass {
    std::mutex lock;
    std::condition_variable ended;
    const std::function<void()>* loop = nullptr;
    int running = 0;
    bool closed = false;
};

// A helper's part of a pass: nothing once the pass has closed.
void help(Pass& pass)
{
    {
        std::lock_guard<std::mutex> hold(pass.lock);
        if (pass.closed)
            return;
        ++pass.running;
    }
    (*pass.loop)();
    std::lock_guard<std::mutex> hold(pass.lock);
    if (--pass.running == 0)
        pass.ended.notify_all();
}

// Never destroyed: its threads wait on it until the process ends.
KeptThreads& pool()
{
    static KeptThreads* threads = new KeptThreads(ParallelPool::helpers());
    return *threads;
}

} // namespace

std::size_t ParallelPool::helpers()
{
    return std::clamp(std::thread::hardware_concurrency(), 1u, 16u) - 1;
}

void ParallelPool::runWith(std::size_t count, const std::function<void()>& loop)
{
    auto pass = std::make_shared<Pass>();
    pass->loop = &loop;
    for (std::size_t i = 0; i < count; ++i)
        pool().run([pass] { help(*pass); });
    loop();
    std::unique_lock<std::mutex> hold(pass->lock);
    pass->closed = true;
    pass->ended.wait(hold, [&] { return pass->running == 0; });
}
