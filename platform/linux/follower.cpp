// The desktop's follower: the layout read on a connection of its own, and read again on a thread
// of its own after RandR's notices, for the main loop to take.
#include "platform/linux/follower.h"

#include "platform/linux/refusable.h"
#include "platform/linux/window.h"
#include "platform/linux/x_monitor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>
#include <mutex>
#include <poll.h>
#include <thread>
#include <time.h>

// The follower's connection: opened by the main thread before the thread starts, used by the
// thread alone from then on.
static Display *follower_display;

// The newest layout the thread has read, and whether the loop has taken it yet. Written by the
// follower thread, taken by the main thread.
static std::mutex followed_lock;
static desktop_layout followed;
static bool followed_fresh;

// Hands the loop a layout to open; false when it has not taken the last one yet.
static bool keep_layout(const desktop_layout &layout, bool over_untaken)
{
    std::lock_guard<std::mutex> hold(followed_lock);
    if (followed_fresh && !over_untaken)
        return false;
    followed = layout;
    followed_fresh = true;
    return true;
}

static bool same_layout(const desktop_layout &a, const desktop_layout &b)
{
    return a.width == b.width && a.height == b.height && a.depth == b.depth && a.x == b.x &&
           a.y == b.y && a.monitor.x == b.monitor.x && a.monitor.y == b.monitor.y &&
           a.monitor.width == b.monitor.width && a.monitor.height == b.monitor.height;
}

// The screen's size from the server itself (the connection's own idea of it lags behind a
// change), and the primary monitor. Under a window manager the screen is the primary monitor,
// which the manager fills with the window; without one it is the whole desktop, black beyond
// the primary monitor.
static bool read_desktop_layout(Display *display, int depth, desktop_layout &desktop)
{
    Window root;
    int x, y;
    unsigned width, height, border, bits;
    if (!XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border,
                      &bits))
        return false;
    const int screen_width = static_cast<int>(width), screen_height = static_cast<int>(height);
    monitor_area monitor;
    if (!read_primary_monitor(display, screen_width, screen_height, monitor))
        monitor = {0, 0, screen_width, screen_height};
    if (window_manager_running(display))
        desktop = {monitor.width, monitor.height, depth, {0, 0, monitor.width, monitor.height},
                   monitor.x,     monitor.y};
    else
        desktop = {screen_width, screen_height, depth, monitor, 0, 0};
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

// Takes one event: false for a change of a root property other than the window manager's check
// (a manager changes the active window and its client list all the time). The piece's own
// window's events (mapped, moved) count; its mapping is noted in mapped.
static bool take_event(Display *display, Atom manager_check, Window window, bool &mapped)
{
    XEvent event;
    XNextEvent(display, &event);
    XRRUpdateConfiguration(&event);
    if (event.xany.window == window) {
        mapped = mapped || event.type == MapNotify;
        return true;
    }
    return event.type != PropertyNotify || event.xproperty.atom == manager_check;
}

// Whether the piece's window is shown with its middle off the area of the layout (the primary
// monitor under a manager, the screen without one). A window being opened again, unmapped, or
// gone is not.
static bool off_its_monitor(Display *display, Window window, const desktop_layout &layout)
{
    XWindowAttributes attributes;
    int x, y;
    Window child;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable ||
        !XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
        return false;
    const int middle_x = x + attributes.width / 2, middle_y = y + attributes.height / 2;
    return middle_x < layout.x || middle_y < layout.y || middle_x >= layout.x + layout.width ||
           middle_y >= layout.y + layout.height;
}

// How long after the window is mapped its place is watched, and how long it must stay off its
// monitor before the layout is kept again. A window manager places a window that is mapped
// after a change by what it knows then; on a busy machine it has not always read the new monitors
// yet, and then shows the window full screen on the old one. Later moves are the user's own.
static const int watch_ms = 5000, settle_ms = 500;

static long long now_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// A change comes as a burst of events (xrandr sends several): the layout is read once the burst
// has been quiet for 50 ms. The first reading needs no event, for changes made between the
// opening and the start. A window found off its monitor soon after it was mapped is opened
// again, once for each layout.
static void follow(Display *display, Window window, desktop_layout last)
{
    const Atom manager_check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    long long watch_until = now_ms() + watch_ms;
    bool opened_again = false;
    for (bool first = true;; first = false) {
        bool mapped = false;
        if (!first && !take_event(display, manager_check, window, mapped))
            continue;
        while (event_within(display, 50))
            take_event(display, manager_check, window, mapped);
        if (mapped)
            watch_until = now_ms() + watch_ms;
        desktop_layout now;
        if (!read_desktop_layout(display, last.depth, now))
            continue;
        if (!same_layout(now, last)) {
            last = now;
            keep_layout(now, true);
            opened_again = false;
            continue;
        }
        if (opened_again || now_ms() > watch_until || !off_its_monitor(display, window, last) ||
            event_within(display, settle_ms) || !off_its_monitor(display, window, last))
            continue;
        opened_again = keep_layout(last, false);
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

bool find_desktop_layout(int depth, desktop_layout &desktop)
{
    if (!follower_display)
        follower_display = open_follower_display();
    return follower_display && read_desktop_layout(follower_display, depth, desktop);
}

void start_following(const desktop_layout &opened, Window window)
{
    static bool started = false;
    if (started || !follower_display)
        return;
    started = true;
    XSelectInput(follower_display, window, StructureNotifyMask);
    // The thread runs until the process ends; it holds nothing that needs putting away.
    std::thread(follow, follower_display, window, opened).detach();
}

bool take_followed_layout(desktop_layout &desktop)
{
    std::unique_lock<std::mutex> hold(followed_lock, std::try_to_lock);
    if (!hold.owns_lock() || !followed_fresh)
        return false;
    desktop = followed;
    followed_fresh = false;
    return true;
}
