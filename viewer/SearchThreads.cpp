// The search threads: kept threads, never torn down, so that no thread that matched ends early.
#include "viewer/SearchThreads.h"

#include "viewer/KeptThreads.h"

#include <QtGlobal>

#include <thread>

void SearchThreads::run(std::function<void()> job)
{
    // Never destroyed: its threads wait on it until the process ends.
    static KeptThreads* threads =
        new KeptThreads(qBound(1u, std::thread::hardware_concurrency(), 8u));
    threads->run(std::move(job));
}
