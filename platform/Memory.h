// How the viewer's buffers come back to the system once a read or a search is done.
#pragma once

// Buffers of 128 KiB and more get pages of their own, handed back when freed. Without this
// glibc raises its threshold after the first such buffer is freed and then keeps every worker
// thread's read buffers in the heap for good; elsewhere it does nothing. Call it first in main.
void returnLargeBuffers();

// Hands the heap's free pages back after a big piece of work (an index, a search).
void releaseFreeMemory();
