// The desktop's follower: RandR and window events read on a thread and connection of their own,
// the layout they lead to handed to the main loop.
#include "platform/linux/follower.h"

#include "platform/linux/refusable.h"
#include "platform/linux/x_monitor.h"

#include <X11/extensions/Xrandr.h>
#include <mutex>
#include <poll.h>
#include <thread>

// The newest layout the thread has read, and whether the loop has taken it yet. Written by the
// follower thread, taken by the main thread.
static std::mutex followed_lock;
static desktop_layout followed;
static bool followed_fresh;

static bool same_layout(const desktop_layout &a, const desktop_layout &b)
{
    return a.width == b.width && a.height == b.height && a.depth == b.depth &&
           a.monitor.x == b.monitor.x && a.monitor.y == b.monitor.y &&
           a.monitor.width == b.monitor.width && a.monitor.height == b.monitor.height;
}

// The screen's size from the server itself, the primary monitor, and where the window is on the
// screen, for the monitor's place in the window's own coordinates (those of the picture). False
// when the window is gone.
static bool read_layout(Display *display, Window window, desktop_layout &desktop)
{
    Window root, child;
    int x, y;
    unsigned width, height, border, bits;
    if (!XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border,
                      &bits))
        return false;
    desktop.width = static_cast<int>(width);
    desktop.height = static_cast<int>(height);
    monitor_area monitor;
    if (!read_primary_monitor(display, desktop.width, desktop.height, monitor))
        monitor = {0, 0, desktop.width, desktop.height};
    if (!XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &bits) ||
        !XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
        return false;
    desktop.monitor =
        monitor_in_window(monitor, {x, y, static_cast<int>(width), static_cast<int>(height)});
    return true;
}

// True when an event arrives within ms milliseconds; never reads from the connection itself.
static bool event_within(Display *display, int ms)
{
    if (XPending(display))
        return true;
    pollfd ready = {ConnectionNumber(display), POLLIN, 0};
    return poll(&ready, 1, ms) > 0 && XPending(display);
}

// Takes one event; false once it tells of the window destroyed (the process ending, or another
// program destroying it, which the library's own connection reports).
static bool take_event(Display *display, Window window)
{
    XEvent event;
    XNextEvent(display, &event);
    XRRUpdateConfiguration(&event);
    return !(event.type == DestroyNotify && event.xdestroywindow.window == window);
}

// A change comes as a burst of events (xrandr sends several, a window manager moves and resizes
// in steps): the layout is read once the burst has been quiet for 50 ms. The first reading needs
// no event: the window manager may have placed the window before the thread listened.
static void follow(Display *display, Window window, desktop_layout last)
{
    for (bool first = true;; first = false) {
        if (!first && !take_event(display, window))
            return;
        while (event_within(display, 50))
            if (!take_event(display, window))
                return;
        desktop_layout now = last;
        if (!read_layout(display, window, now) || same_layout(now, last))
            continue;
        last = now;
        std::lock_guard<std::mutex> hold(followed_lock);
        followed = now;
        followed_fresh = true;
    }
}

bool start_following(const desktop_layout &opened, Window window)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    refuse_quietly(display);
    int event_base, error_base;
    if (XRRQueryExtension(display, &event_base, &error_base))
        XRRSelectInput(display, DefaultRootWindow(display),
                       RRScreenChangeNotifyMask | RRCrtcChangeNotifyMask |
                           RROutputChangeNotifyMask | RROutputPropertyNotifyMask);
    // A monitor set up or taken away (xrandr --setmonitor) comes as a ConfigureNotify of the
    // root window alone.
    XSelectInput(display, DefaultRootWindow(display), StructureNotifyMask);
    XSelectInput(display, window, StructureNotifyMask);
    XSync(display, False);
    // The thread runs until the window goes or the process ends; it holds nothing that needs
    // putting away.
    std::thread(follow, display, window, opened).detach();
    return true;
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
