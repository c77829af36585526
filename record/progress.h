// What the recorder tells the person waiting: a progress bar on a terminal, a summary at the end.
#pragma once

#include <cstdio>

struct progress_report {
    std::FILE *stream;
    bool terminal;     // the bar is drawn only when stream is a terminal
    double started;    // monotonic seconds at the start
    double last_drawn; // when the bar was last drawn
    bool bar_shown;    // the cursor stands at the end of the bar's line
    int total_frames;
};

// Called by the recorder on the main thread just before the first frame.
void start_progress(progress_report &report, std::FILE *stream, int total_frames);

// Called after every frame: on a terminal redraws the bar (seconds done of the total, and speed
// against real time) at most ten times a second, and at the last frame; otherwise does nothing.
void show_progress(progress_report &report, int frames_done);

// Called before any other line is written during a recording (an error, say): ends the bar's line.
void end_progress_bar(progress_report &report);

// Called once after the file is in place: ends the bar's line and writes the one summary line.
void end_progress(progress_report &report, const char *path, int width, int height, double bytes);
