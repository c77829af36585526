// A preloaded wrapper around the library's stretch_blit that logs how many presents each second
// of a run makes, so a soak run can see the frame rate from outside the program.
#include <allegro.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

using stretch_blit_function = void (*)(BITMAP *, BITMAP *, int, int, int, int, int, int, int, int);

// Touched by the main thread alone: the program presents from its loop only.
static stretch_blit_function real_stretch_blit;
static FILE *present_log;
static long current_second = -1;
static int presents_this_second;

static long monotonic_second()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long>(now.tv_sec);
}

extern "C" void stretch_blit(BITMAP *source, BITMAP *dest, int source_x, int source_y,
                             int source_width, int source_height, int dest_x, int dest_y,
                             int dest_width, int dest_height)
{
    if (!real_stretch_blit) {
        real_stretch_blit =
            reinterpret_cast<stretch_blit_function>(dlsym(RTLD_NEXT, "stretch_blit"));
        const char *path = std::getenv("ZIB_PRESENT_LOG");
        present_log = path ? std::fopen(path, "w") : nullptr;
    }
    long second = monotonic_second();
    if (second != current_second) {
        if (present_log && current_second >= 0) {
            std::fprintf(present_log, "%ld %d\n", current_second, presents_this_second);
            std::fflush(present_log);
        }
        current_second = second;
        presents_this_second = 0;
    }
    presents_this_second++;
    real_stretch_blit(source, dest, source_x, source_y, source_width, source_height, dest_x, dest_y,
                      dest_width, dest_height);
}
