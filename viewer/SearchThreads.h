// The threads searches run on: started once and kept for the life of the process.
//
// Regular expressions keep a per-thread stack of Qt's (a thread_local inside QtCore). With
// mingw-w64 its destructor crashes when a thread that matched ends, so no thread that matched an
// expression ever ends before the process does.
#pragma once

#include <functional>

namespace SearchThreads {
// Runs job on one of the threads (at most 8, started as needed).
void run(std::function<void()> job);
} // namespace SearchThreads
