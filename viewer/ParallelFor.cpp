// The threads of parallelFor: started once, as a pass first needs them, and kept.
#include "viewer/ParallelFor.h"

#include <condition_variable>
#include <deque>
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

class Pool {
public:
    void post(std::shared_ptr<Pass> pass)
    {
        std::lock_guard<std::mutex> hold(lock_);
        passes_.push_back(std::move(pass));
        if (idle_ < passes_.size() && started_ < ParallelPool::helpers()) {
            ++started_;
            std::thread([this] { work(); }).detach();
        }
        wake_.notify_one();
    }

private:
    void work()
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            ++idle_;
            wake_.wait(hold, [this] { return !passes_.empty(); });
            --idle_;
            std::shared_ptr<Pass> pass = std::move(passes_.front());
            passes_.pop_front();
            hold.unlock();
            help(*pass);
            hold.lock();
        }
    }

    static void help(Pass& pass)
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

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Pass>> passes_;
    std::size_t idle_ = 0;
    std::size_t started_ = 0;
};

// Never destroyed: its threads wait on it until the process ends.
Pool& pool()
{
    static Pool* p = new Pool;
    return *p;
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
        pool().post(pass);
    loop();
    std::unique_lock<std::mutex> hold(pass->lock);
    pass->closed = true;
    pass->ended.wait(hold, [&] { return pass->running == 0; });
}
