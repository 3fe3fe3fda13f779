// A queue and the threads that wait on it.
#include "viewer/KeptThreads.h"

#include <thread>

void KeptThreads::run(std::function<void()> job)
{
    std::lock_guard<std::mutex> hold(lock_);
    jobs_.push_back(std::move(job));
    if (idle_ < jobs_.size() && started_ < cap_) {
        ++started_;
        std::thread([this] { loop(); }).detach();
    }
    wake_.notify_one();
}

void KeptThreads::loop()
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
