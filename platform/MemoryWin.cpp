// Windows' heap gives large blocks back by itself: nothing to tune and nothing to trim.
#include "platform/Memory.h"

void prepareAllocator() {}

void releaseFreeMemory() {}
