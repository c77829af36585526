// The progress bar and the summary line, both on standard error.
#include "record/progress.h"

#include "record/video_file.h"

#include <ctime>
#include <unistd.h>

// Keeps one line of a terminal up to date while frames are made, then prints a summary to the same
// stream. start_progress must fill the report first, since the later calls measure from its start
// time and total. Times come from the monotonic clock, so setting the system clock does not
// disturb them.
static double monotonic_seconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec + now.tv_nsec / 1e9;
}

// How many times faster than the pictures play they were made; 0 before any time has passed.
static double speed(double video_seconds, double elapsed)
{
    return elapsed > 0 ? video_seconds / elapsed : 0;
}

void start_progress(progress_report &report, std::FILE *stream, int total_frames)
{
    report.stream = stream;
    report.terminal = isatty(fileno(stream));
    report.started = monotonic_seconds();
    report.last_drawn = 0;
    report.bar_shown = false;
    report.total_frames = total_frames;
}

void show_progress(progress_report &report, int frames_done)
{
    if (!report.terminal)
        return;
    const double now = monotonic_seconds();
    // The last frame passes even within 0.1 s of the previous drawing, so the bar ends full.
    if (now - report.last_drawn < 0.1 && frames_done < report.total_frames)
        return;
    report.last_drawn = now;
    enum { BAR = 30 };
    // Rounds down: 450 of 1800 frames gives 7 of 30 cells. The product is widened first so that it
    // cannot overflow an int.
    const int filled =
        static_cast<int>(static_cast<long long>(BAR) * frames_done / report.total_frames);
    char bar[BAR + 1];
    for (int i = 0; i < BAR; i++)
        bar[i] = i < filled ? '#' : '.';
    bar[BAR] = '\0';
    const double done = double(frames_done) / VIDEO_FRAMES_PER_SECOND;
    // The carriage return overwrites the previous bar; the trailing space covers the leftover
    // character when 10.0x drops to 9.9x.
    std::fprintf(report.stream, "\r[%s] %.1f of %.1f s, %.1fx real time ", bar, done,
                 double(report.total_frames) / VIDEO_FRAMES_PER_SECOND,
                 speed(done, now - report.started));
    std::fflush(report.stream);
    report.bar_shown = true;
}

void end_progress_bar(progress_report &report)
{
    if (report.bar_shown)
        std::fputc('\n', report.stream);
    // Clearing the flag keeps a second call from adding an empty line.
    report.bar_shown = false;
}

void end_progress(progress_report &report, const char *path, int width, int height, double bytes)
{
    const double elapsed = monotonic_seconds() - report.started;
    const double seconds = double(report.total_frames) / VIDEO_FRAMES_PER_SECOND;
    end_progress_bar(report);
    std::fprintf(report.stream,
                 "zib-record: %s: %.2f s of %dx%d at %d frames a second, %.1f MB, made in "
                 "%.1f s (%.1fx real time)\n",
                 path, seconds, width, height, VIDEO_FRAMES_PER_SECOND, bytes / 1e6, elapsed,
                 speed(seconds, elapsed));
}
