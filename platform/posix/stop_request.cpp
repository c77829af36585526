// Turns termination signals and the close button into a flag that the main loop tests.
#include "platform/stop_request.h"

#include <allegro.h>
#include <csignal>

// Written by a signal handler or the library's close-button callback, read by the main loop.
static volatile std::sig_atomic_t stop_signal;
static volatile std::sig_atomic_t stop_asked;

static const int stop_signals[] = {SIGINT, SIGTERM, SIGHUP};

// Async-signal-safe: it only sets the flags; the loop does the shutting down.
static void on_stop_signal(int signal_number)
{
    stop_signal = signal_number;
    stop_asked = 1;
}

static void on_close_button()
{
    stop_asked = 1;
}

void catch_stop_requests()
{
    struct sigaction action = {};
    action.sa_handler = on_stop_signal;
    sigemptyset(&action.sa_mask);
    // These replace the library's own handlers, which would leave without our shut-down.
    for (int signal_number : stop_signals)
        sigaction(signal_number, &action, nullptr);
    set_close_button_callback(on_close_button);
}

bool stop_requested()
{
    return stop_asked != 0;
}

int stop_status()
{
    return stop_signal ? 128 + stop_signal : 0;
}
