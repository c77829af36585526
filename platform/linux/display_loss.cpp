// Losing the X display: Xlib's handlers for a broken connection and for a refused request,
// which by default call exit() on whatever thread saw it, replaced by a line and _exit.
#include "platform/display_loss.h"

#include "platform/standard_streams.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <unistd.h>

// Set by the first thread to see the display lost; any other one waits for the end it makes.
static std::atomic_flag ending = ATOMIC_FLAG_INIT;

// line holds what snprintf made of it at full length, or cut short at capacity.
[[noreturn]] static void end_with_line(char *line, std::size_t capacity, int length)
{
    if (length > 0) {
        std::size_t size = std::min<std::size_t>(length, capacity - 1);
        line[size - 1] = '\n';
        write_standard_stream(2, line, size);
    }
    _exit(1);
}

[[noreturn]] static void wait_for_the_end()
{
    for (;;)
        pause();
}

// Xlib calls this when the connection breaks: the server ended, or killed the piece as a client.
// Nothing may be asked of the display from here on.
static int on_lost_connection(Display *display)
{
    if (ending.test_and_set())
        wait_for_the_end();
    char line[512];
    end_with_line(line, sizeof line,
                  std::snprintf(line, sizeof line, "zib: lost the connection to the X display %s\n",
                                DisplayString(display)));
}

// Xlib calls this for a request the server refused. The piece asks for nothing that may fail, so
// this is its window destroyed by another program (the library draws into a window that is not
// there any more) or some other fault that leaves it nothing to show.
static int on_refused_request(Display *display, XErrorEvent *error)
{
    if (ending.test_and_set())
        wait_for_the_end();
    char reason[256];
    XGetErrorText(display, error->error_code, reason, sizeof reason);
    const bool window_gone = error->error_code == BadWindow || error->error_code == BadDrawable;
    const char *format = window_gone ? "zib: lost the window on the X display %s (%s)\n"
                                     : "zib: the X display %s refused a request (%s)\n";
    char line[512];
    end_with_line(line, sizeof line,
                  std::snprintf(line, sizeof line, format, DisplayString(display), reason));
}

// The library sets neither handler, so these stand for the whole run; they are process-wide and
// need no display.
void end_on_display_loss()
{
    XSetIOErrorHandler(on_lost_connection);
    XSetErrorHandler(on_refused_request);
}
