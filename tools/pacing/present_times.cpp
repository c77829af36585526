// Wrapped around the library's stretch_blit in the timed build of the piece (linked with
// -Wl,--wrap=stretch_blit, so it works where no preloading does, as on Windows): notes when
// every present ends and writes the times at exit to the file ZIB_PRESENT_TIMES names, one line
// "steady_us unix_us" a present.
#include <allegro.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

extern "C" void __real_stretch_blit(BITMAP *source, BITMAP *dest, int source_x, int source_y,
                                    int source_width, int source_height, int dest_x, int dest_y,
                                    int dest_width, int dest_height);

struct present_time {
    long long steady_us, unix_us;
};

// Touched by the main thread alone: the piece presents from its loop, and exits from main.
static std::vector<present_time> present_times;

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
    for (const present_time &t : present_times)
        std::fprintf(file, "%lld %lld\n", t.steady_us, t.unix_us);
    std::fclose(file);
}

extern "C" void __wrap_stretch_blit(BITMAP *source, BITMAP *dest, int source_x, int source_y,
                                    int source_width, int source_height, int dest_x, int dest_y,
                                    int dest_width, int dest_height)
{
    __real_stretch_blit(source, dest, source_x, source_y, source_width, source_height, dest_x,
                        dest_y, dest_width, dest_height);
    if (present_times.empty()) {
        // An hour of presents, so that noting one never allocates while the piece runs.
        present_times.reserve(60 * 60 * 60);
        std::atexit(write_present_times);
    }
    if (present_times.size() < present_times.capacity())
        present_times.push_back(
            {microseconds(std::chrono::steady_clock::now().time_since_epoch()),
             microseconds(std::chrono::system_clock::now().time_since_epoch())});
}
