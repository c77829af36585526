// Wrapped around the piece's present in the timed build (linked with -Wl,--wrap=present_canvas,
// so it works where no preloading does, as on Windows): notes when every present ends and writes
// the times at exit to the file ZIB_PRESENT_TIMES names, one line "steady_us unix_us" a present.
#include "app/present.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" void __real_present_canvas(BITMAP *canvas, BITMAP *target, const presenter &presenting);

struct present_time {
    long long steady_us, unix_us;
};

// Touched by the main thread alone: the piece presents from its loop, and exits from main.
static std::vector<present_time> present_times;
static std::size_t presents;

static long long microseconds(std::chrono::nanoseconds since)
{
    return std::chrono::duration_cast<std::chrono::microseconds>(since).count();
}

static void write_present_times()
{
    const char *path = std::getenv("ZIB_PRESENT_TIMES");
    std::FILE *file = path ? std::fopen(path, "w") : nullptr;
    if (!file)
        return;
    for (std::size_t i = 0; i < presents; i++)
        std::fprintf(file, "%lld %lld\n", present_times[i].steady_us, present_times[i].unix_us);
    std::fclose(file);
}

extern "C" void __wrap_present_canvas(BITMAP *canvas, BITMAP *target, const presenter &presenting)
{
    __real_present_canvas(canvas, target, presenting);
    if (present_times.empty()) {
        // An hour of presents, written through now, so that noting one neither allocates nor
        // grows the resident memory that a soak run watches.
        present_times.assign(FRAMES_PER_SECOND * 60 * 60, {});
        std::atexit(write_present_times);
    }
    if (presents < present_times.size())
        present_times[presents++] = {
            microseconds(std::chrono::steady_clock::now().time_since_epoch()),
            microseconds(std::chrono::system_clock::now().time_since_epoch())};
}
