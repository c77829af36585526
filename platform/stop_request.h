// Ways to end the run other than Esc: the usual termination signals (on Windows, the console's
// Ctrl+C, Ctrl+Break and closing) and the window's close button.
#pragma once

// Called once by start-up on the main thread, when the loop's state exists: from then on SIGINT,
// SIGTERM and SIGHUP (on Windows: Ctrl+C, Ctrl+Break, the console closing, logging off, shutting
// down), and the close button of a windowed screen, ask the loop to end.
void catch_stop_requests();

// Called by the main loop at its test, on the main thread: false until a stop was asked for.
bool stop_requested();

// Called at shut-down on the main thread: the exit status the request calls for (128 plus the
// signal's number, as a shell reports a signalled program; 0 for the close button). Windows has
// no signals for its events, so each reports the one Linux gives the like event: SIGINT for
// Ctrl+C (130), SIGBREAK for Ctrl+Break (149), SIGHUP for the console going away (129).
int stop_status();
