// Losing the display on Windows: the piece's window destroyed from outside. No other program can
// destroy a window of this process itself, but one can send it WM_DESTROY; the library's window
// thread then leaves its loop and the window ends with the thread, while the loop would draw on
// with nothing to show and no key to leave by.
#include "platform/display_loss.h"

#include "platform/standard_streams.h"
#include "platform/windows/desktop_messages.h"

#include <allegro.h>
#include <winalleg.h>

#include <atomic>
#include <cstdlib>

// Set by the exit-time clean-up registered last, which runs before the library's own takes the
// window down on purpose; read by the window thread.
static std::atomic<bool> ending;

static void on_exit()
{
    ending = true;
}

// Called by the library's window procedure on its window thread, before it handles the message.
// The library keeps one such hook, so the desktop's messages are passed on from here.
static int before_window_message(HWND, UINT message, WPARAM, LPARAM, int *)
{
    note_desktop_message(message);
    if (message == WM_DESTROY && !ending.exchange(true)) {
        static const char line[] = "zib: lost the window: another program destroyed it\n";
        write_standard_stream(2, line, sizeof line - 1);
        // Like _exit on POSIX: no exit-time clean-up, no library's detaching, just the end.
        TerminateProcess(GetCurrentProcess(), 1);
    }
    return 1; // the library handles the message as ever
}

void end_on_display_loss()
{
    std::atexit(on_exit);
    win_set_msg_pre_proc(before_window_message);
}
