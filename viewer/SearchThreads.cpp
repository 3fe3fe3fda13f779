// A queue and threads that wait on it; never torn down, so that no thread ends early.
#include "viewer/SearchThreads.h"

#include <QtGlobal>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

class Pool {
public:
    void run(std::function<void()> job)
    {
        std::lock_guard<std::mutex> hold(lock_);
        jobs_.push_back(std::move(job));
        // One more thread whenever every thread is busy, up to the cap.
        if (idle_ < jobs_.size() && started_ < cap()) {
            ++started_;
            std::thread([this] { loop(); }).detach();
        }
        wake_.notify_one();
    }

private:
    static unsigned cap() { return qBound(1u, std::thread::hardware_concurrency(), 8u); }

    void loop()
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            ++idle_;
            wake_.wait(hold, [this] { return !jobs_.empty(); });
            --idle_;
            std::function<void()> job = std::move(jobs_.front());
            jobs_.pop_front();
            hold.unlock();
            job();
            hold.lock();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::size_t idle_ = 0;
    unsigned started_ = 0;
};

// Never destroyed: its threads wait on it until the process ends.
Pool& pool()
{
    static Pool* p = new Pool;
    return *p;
}

} // namespace

void SearchThreads::run(std::function<void()> job)
{
    pool().run(std::move(job));
}
