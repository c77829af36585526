// Turns Ctrl+C, Ctrl+Break, closing the console and the window's close button into a flag that
// the main loop tests.
#include "platform/stop_request.h"
#include "platform/windows/window_stop.h"

#include <allegro.h>
#include <winalleg.h>

#include <atomic>
#include <csignal>

// Written by the console's control handler (a thread the system starts for each event) or the
// library's close-button callback and window hook (its window thread), read by the main loop.
static std::atomic<int> stop_signal;
static std::atomic<bool> stop_asked, window_lost;

// The events and the signal whose exit status each reports, as Linux would for the like event:
// a console closing is a hang-up, and SIGBREAK is the C runtime's own name for Ctrl+Break.
struct console_event {
    DWORD event;
    int signal_number;
};
static const console_event console_events[] = {
    {CTRL_C_EVENT, SIGINT}, {CTRL_BREAK_EVENT, SIGBREAK}, {CTRL_CLOSE_EVENT, 1},
    {CTRL_LOGOFF_EVENT, 1}, {CTRL_SHUTDOWN_EVENT, 1},
};

static BOOL WINAPI on_console_event(DWORD event)
{
    for (const console_event &e : console_events) {
        if (e.event != event)
            continue;
        stop_signal = e.signal_number;
        stop_asked = true;
        // The system ends the process as soon as the handler returns from these three, so the
        // handler waits here while the loop shuts down; returning from main ends this thread.
        if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
            Sleep(INFINITE);
        return TRUE;
    }
    return FALSE;
}

static void on_close_button()
{
    stop_asked = true;
}

void stop_for_lost_window()
{
    window_lost = true;
    stop_asked = true;
}

void catch_stop_requests()
{
    SetConsoleCtrlHandler(on_console_event, TRUE);
    set_close_button_callback(on_close_button);
}

bool stop_requested()
{
    return stop_asked;
}

int stop_status()
{
    if (window_lost)
        return 1;
    int signal_number = stop_signal;
    return signal_number ? 128 + signal_number : 0;
}
