// Threads that wait on a queue of jobs, started as the jobs need them and never ended.
//
// Regular expressions keep a per-thread stack of Qt's (a thread_local inside QtCore). With
// mingw-w64 its destructor crashes when a thread that matched ends; and starting and ending
// threads for each piece of work changes the process's memory map each time, which stops every
// other thread of the process. So these threads live as long as the process.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>

class KeptThreads {
public:
    explicit KeptThreads(std::size_t cap) : cap_(cap) {}
    KeptThreads(const KeptThreads&) = delete;
    KeptThreads& operator=(const KeptThreads&) = delete;

    // Runs job on one of the threads: one more is started whenever every thread is busy, up to
    // the cap; beyond it the job waits its turn.
    void run(std::function<void()> job);

private:
    void loop();

    const std::size_t cap_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    std::size_t idle_ = 0;
    std::size_t started_ = 0;
};
