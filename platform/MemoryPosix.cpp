// glibc's malloc options (other POSIX C libraries keep their own ways).
#include "platform/Memory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

void prepareAllocator()
{
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 128 * 1024);
    mallopt(M_TOP_PAD, 8 * 1024 * 1024);
#endif
}

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
