// Losing the display on Windows: the piece's window destroyed from outside. No other program can
// destroy a window of this process itself, but one can send it WM_DESTROY; handled, the library's
// window thread would leave its loop and the window end with the thread, while the loop drew on
// with nothing to show and no key to leave by. So the message goes no further: the piece says so
// and ends with status 1 through its ordinary shut-down, the window still there to be taken down.
// Ending the process at once instead, with every thread busy, is not safe under Wine 8: it ends
// the other threads with a signal each, and its handler crashes now and then on a thread it
// catches entering a system call, so that the process dies of SIGSEGV (status 139) instead. The
// shut-down stops the library's threads first, as after Esc.
#include "platform/display_loss.h"

#include "platform/standard_streams.h"
#include "platform/windows/desktop_messages.h"
#include "platform/windows/window_conventions.h"
#include "platform/windows/window_stop.h"

#include <allegro.h>
#include <winalleg.h>

#include <atomic>
#include <cstdlib>

// Set by the exit-time clean-up registered last, which runs before the library's own takes the
// window down on purpose; read by the window thread.
static std::atomic<bool> shutting_down;

static void on_exit()
{
    shutting_down = true;
}

// Called by the library's window procedure on its window thread, before it handles the message.
// The library keeps one such hook, so the desktop's messages and the window's conventions are
// passed on from here.
static int before_window_message(HWND window, UINT message, WPARAM wparam, LPARAM lparam,
                                 int *result)
{
    note_desktop_message(message);
    if (answer_as_windows_does(window, message, wparam, lparam, result))
        return 0; // answered: the library never sees it
    if (message != WM_DESTROY || shutting_down)
        return 1; // the library handles the message as ever
    // Said once, however many come; only the window thread reads and writes it.
    static bool said = false;
    if (!said) {
        said = true;
        static const char line[] = "zib: lost the window: another program destroyed it\n";
        write_standard_stream(2, line, sizeof line - 1);
        stop_for_lost_window();
    }
    return 0; // the library never sees it
}

void end_on_display_loss()
{
    std::atexit(on_exit);
    win_set_msg_pre_proc(before_window_message);
}
