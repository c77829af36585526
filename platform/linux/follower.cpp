// The desktop's follower: the layout read on a connection of its own, and the layout and the
// piece's window read again on a thread of its own after each burst of notices, for the main loop
// to take.
#include "platform/linux/follower.h"

#include "platform/linux/refusable.h"
#include "platform/linux/window.h"
#include "platform/linux/x_monitor.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <unistd.h>

// The follower's connection: opened by the main thread before the thread starts, used by the
// thread alone from then on.
static Display *follower_display;

// The newest reading the thread has kept, and whether the loop has taken it yet. Written by the
// follower thread, taken by the main thread.
static std::mutex followed_lock;
static followed_desktop followed;
static bool followed_fresh;

// Written by the main thread each time it sets the screen again, read by the follower thread: a
// byte asks for a reading now, kept even where it equals the last one.
static int read_again[2] = {-1, -1};

static bool same_area(const monitor_area &a, const monitor_area &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

static bool same_reading(const followed_desktop &a, const followed_desktop &b)
{
    const desktop_layout &l = a.layout, &m = b.layout;
    return l.width == m.width && l.height == m.height && l.depth == m.depth &&
           same_area(l.monitor, m.monitor) && l.managed == m.managed &&
           l.monitor_index == m.monitor_index && a.screen_width == b.screen_width &&
           a.screen_height == b.screen_height && same_area(a.window, b.window) &&
           a.shown == b.shown && a.full_screen == b.full_screen && a.focused == b.focused;
}

// The screen's size from the server itself (the connection's own idea of it lags behind a
// change), the primary monitor, and whether a window manager runs.
static bool read_desktop_layout(Display *display, int depth, desktop_layout &desktop,
                                int &screen_width, int &screen_height)
{
    Window root;
    int x, y;
    unsigned width, height, border, bits;
    if (!XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border,
                      &bits))
        return false;
    screen_width = static_cast<int>(width);
    screen_height = static_cast<int>(height);
    monitor_area monitor;
    int index = -1;
    if (!read_primary_monitor(display, screen_width, screen_height, monitor, index))
        monitor = {0, 0, screen_width, screen_height};
    desktop = {screen_width, screen_height, depth, monitor, window_manager_running(display), index};
    return true;
}

// True when an event arrives within ms milliseconds.
static bool event_within(Display *display, int ms)
{
    if (XPending(display))
        return true;
    pollfd ready = {ConnectionNumber(display), POLLIN, 0};
    return poll(&ready, 1, ms) > 0 && XPending(display);
}

// Waits for an event, or for the main thread's asking for a reading: true for the latter.
static bool asked_to_read(Display *display)
{
    while (!XPending(display)) {
        pollfd ready[2] = {{ConnectionNumber(display), POLLIN, 0}, {read_again[0], POLLIN, 0}};
        if (poll(ready, 2, -1) > 0 && (ready[1].revents & POLLIN)) {
            char asked[16];
            while (read(read_again[0], asked, sizeof asked) > 0) {
            }
            return true;
        }
    }
    return false;
}

// Takes one event: false for a change of a root property other than the window manager's check
// and the active window (a manager changes its client list all the time). The piece's own
// window's events (mapped, moved, resized, its state) count.
static bool take_event(Display *display, Atom manager_check, Atom active, Window window)
{
    XEvent event;
    XNextEvent(display, &event);
    XRRUpdateConfiguration(&event);
    if (event.xany.window == window)
        return true;
    return event.type != PropertyNotify || event.xproperty.atom == manager_check ||
           event.xproperty.atom == active;
}

// The first 32-bit values of a property, as many as fit; how many there were.
static int read_longs(Display *display, Window window, Atom property, Atom type, long *values,
                      int most)
{
    Atom got;
    int format;
    unsigned long count = 0, after;
    unsigned char *data = nullptr;
    int read = 0;
    if (XGetWindowProperty(display, window, property, 0, most, False, type, &got, &format, &count,
                           &after, &data) == Success &&
        got == type && format == 32)
        for (; read < static_cast<int>(count) && read < most; read++)
            values[read] = reinterpret_cast<long *>(data)[read];
    if (data)
        XFree(data);
    return read;
}

// The window's place and state. A window being opened again, unmapped or gone is not shown.
static void read_window(Display *display, Window window, bool managed, followed_desktop &reading)
{
    reading.shown = reading.full_screen = reading.focused = false;
    reading.window = {0, 0, 0, 0};
    XWindowAttributes attributes;
    int x, y;
    Window child;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return;
    reading.shown = true;
    reading.window = {x, y, attributes.width, attributes.height};
    long states[16];
    const Atom full_screen = XInternAtom(display, "_NET_WM_STATE_FULLSCREEN", False);
    const int count = read_longs(display, window, XInternAtom(display, "_NET_WM_STATE", False),
                                 XA_ATOM, states, 16);
    for (int i = 0; i < count; i++)
        reading.full_screen = reading.full_screen || static_cast<Atom>(states[i]) == full_screen;
    long active = 0;
    if (managed) {
        reading.focused = read_longs(display, DefaultRootWindow(display),
                                     XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW,
                                     &active, 1) == 1 &&
                          static_cast<Window>(active) == window;
    } else {
        Window focus;
        int revert;
        XGetInputFocus(display, &focus, &revert);
        reading.focused = focus == window;
    }
}

// A change comes as a burst of events (xrandr sends several, a manager moves and resizes and sets
// the state one after the other): the desktop and the window are read once the burst has been
// quiet for 20 ms. The first reading needs no event, for changes made between the opening and
// the start, nor does one the main thread asks for: a screen set again takes the window to be
// where it was put, so that reading is kept even where it equals the last one (a manager that put
// the window back where it was, off the primary monitor, sends nothing more).
static void follow(Display *display, Window window, int depth)
{
    const Atom manager_check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const Atom active = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    followed_desktop last{};
    bool kept = false;
    for (bool first = true;; first = false) {
        const bool asked = !first && asked_to_read(display);
        if (!first && !asked && !take_event(display, manager_check, active, window))
            continue;
        while (event_within(display, 20))
            take_event(display, manager_check, active, window);
        followed_desktop now{};
        if (!read_desktop_layout(display, depth, now.layout, now.screen_width, now.screen_height))
            continue;
        read_window(display, window, now.layout.managed, now);
        if (kept && !asked && same_reading(now, last))
            continue;
        last = now;
        kept = true;
        std::lock_guard<std::mutex> hold(followed_lock);
        followed = now;
        followed_fresh = true;
    }
}

// It asks about windows that may go at any time (a window manager's check window), so its
// refusals never end the piece. A monitor set up or taken away (xrandr --setmonitor) comes as a
// ConfigureNotify of the root window alone; a window manager starting or ending, as a change of
// the root's properties.
static Display *open_follower_display()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return nullptr;
    refuse_quietly(display);
    int event_base, error_base;
    if (XRRQueryExtension(display, &event_base, &error_base))
        XRRSelectInput(display, DefaultRootWindow(display),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask |
                           RROutputChangeNotifyMask | RROutputPropertyNotifyMask);
    XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask | PropertyChangeMask);
    return display;
}

// The depth the layouts are read at; set with the connection, before the thread starts.
static int follower_depth;

bool find_desktop_layout(int depth, desktop_layout &desktop)
{
    if (!follower_display)
        follower_display = open_follower_display();
    follower_depth = depth;
    int screen_width, screen_height;
    return follower_display &&
           read_desktop_layout(follower_display, depth, desktop, screen_width, screen_height);
}

void start_following(Window window)
{
    static bool started = false;
    if (!follower_display)
        return;
    if (started) {
        const char asked = 1;
        // A full pipe holds an asking already, so a refused byte loses nothing.
        [[maybe_unused]] const ssize_t written = write(read_again[1], &asked, 1);
        return;
    }
    // Without the pipe the thread follows the notices alone (poll passes over a negative file).
    if (pipe2(read_again, O_NONBLOCK | O_CLOEXEC) != 0)
        read_again[0] = read_again[1] = -1;
    started = true;
    XSelectInput(follower_display, window, StructureNotifyMask | PropertyChangeMask);
    // The thread runs until the process ends; it holds nothing that needs putting away.
    std::thread(follow, follower_display, window, follower_depth).detach();
}

bool take_followed(followed_desktop &reading)
{
    std::unique_lock<std::mutex> hold(followed_lock, std::try_to_lock);
    if (!hold.owns_lock() || !followed_fresh)
        return false;
    reading = followed;
    followed_fresh = false;
    return true;
}
