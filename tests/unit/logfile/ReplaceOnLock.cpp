// Preloaded into the merge helper: plays the other run that renames its result over the log
// file after this run opened it and before it locks it. Each flock() first renames the next
// file of $VARNOK_REPLACE_WITH (a colon-separated list) over $VARNOK_REPLACE_TARGET.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/file.h>

extern "C" int flock(int fd, int operation)
{
    static int used = 0;
    const char* list = std::getenv("VARNOK_REPLACE_WITH");
    const char* target = std::getenv("VARNOK_REPLACE_TARGET");
    for (int k = 0; list && target && k <= used; ++k) {
        const char* colon = std::strchr(list, ':');
        if (k == used) {
            char name[4096];
            std::snprintf(name, sizeof name, "%.*s",
                          colon ? int(colon - list) : int(std::strlen(list)), list);
            std::rename(name, target);
            ++used;
            break;
        }
        list = colon ? colon + 1 : nullptr;
    }
    using Flock = int (*)(int, int);
    static const Flock real = reinterpret_cast<Flock>(dlsym(RTLD_NEXT, "flock"));
    return real(fd, operation);
}
