// How the viewer's buffers come back to the system once a read or a search is done.
#pragma once

// Buffers of 128 KiB and more get pages of their own, handed back when freed. Without this
// glibc raises its threshold after the first such buffer is freed and then keeps every worker
// thread's read buffers in the heap for good. Each thread's heap also grows by 8 MiB more than it
// needs at a time: every growth changes the process's memory map, which stops all its threads,
// and fifty logs indexed at once grew their heaps often enough to slow the window by a fifth.
// Elsewhere it does nothing. Call it first in main.
void prepareAllocator();

// Hands the heap's free pages back after a big piece of work (an index, a search).
void releaseFreeMemory();
