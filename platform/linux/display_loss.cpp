// Losing the X display: Xlib's handlers for a broken connection and for a refused request,
// which by default call exit() on whatever thread saw it, replaced by a line and _exit; and the
// stretches of requests that display code lets the server refuse.
#include "platform/display_loss.h"
#include "platform/linux/refusable.h"

#include "platform/standard_streams.h"

#include <X11/Xlib.h>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <unistd.h>

// Set by the first thread to see the display lost; any other one waits for the end it makes.
static std::atomic_flag ending = ATOMIC_FLAG_INIT;

// The open stretch of refusable requests: set and cleared by the display code on the main
// thread, read by the refusal handler on whichever thread Xlib calls it (the library's own
// thread reads events on the same connection). The first refusal's words are written before
// refused is set and read only after end_refusable has seen it.
static std::atomic<Display *> refusable_display{nullptr};
static std::atomic<unsigned long> refusable_from{0};
static std::atomic<bool> refused{false};
static char refusal_words[256];

// The follower's connection, whose refusals are all let pass; set once, before its thread asks.
static std::atomic<Display *> quiet_display{nullptr};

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

// Xlib calls this for a request the server refused. Within a refusable stretch the display code
// deals with it; outside one, it is the piece's window destroyed by another program (the library
// draws into a window that is not there any more) or some other fault that leaves it nothing to
// show.
static int on_refused_request(Display *display, XErrorEvent *error)
{
    if (display == quiet_display.load())
        return 0;
    if (display == refusable_display.load() && error->serial >= refusable_from.load()) {
        if (!refused.load()) {
            char reason[200];
            XGetErrorText(display, error->error_code, reason, sizeof reason);
            std::snprintf(refusal_words, sizeof refusal_words,
                          "the X display %s refused a request (%s, request %d.%d)",
                          DisplayString(display), reason, error->request_code, error->minor_code);
            refused.store(true);
        }
        return 0;
    }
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
// need no display. A write to a server that is gone raises SIGPIPE on the thread that wrote,
// which would end the piece at once without a word (status 141, once in some eight kills of the
// server); ignored, the write fails and Xlib calls on_lost_connection.
void end_on_display_loss()
{
    XSetIOErrorHandler(on_lost_connection);
    XSetErrorHandler(on_refused_request);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, nullptr);
}

void begin_refusable(Display *display)
{
    XSync(display, False);
    refused.store(false);
    refusable_from.store(NextRequest(display));
    refusable_display.store(display);
}

bool end_refusable(Display *display, std::string &refusal)
{
    XSync(display, False);
    refusable_display.store(nullptr);
    if (!refused.load())
        return true;
    refusal = refusal_words;
    return false;
}

void refuse_quietly(Display *display)
{
    quiet_display.store(display);
}
