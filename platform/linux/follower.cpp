// The desktop's follower: RandR and window events read on a thread and connection of their own,
// the layout they lead to handed to the main loop.
#include "platform/linux/follower.h"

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
// screen, for the monitor's place in the window's own coordinates (those of the picture).
static desktop_layout read_layout(Display *display, Window window, int depth)
{
    desktop_layout desktop{0, 0, depth, {0, 0, 0, 0}};
    Window root, child;
    int x, y;
    unsigned width, height, border, bits;
    XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border,
                 &bits);
    desktop.width = static_cast<int>(width);
    desktop.height = static_cast<int>(height);
    monitor_area monitor;
    if (!read_primary_monitor(display, desktop.width, desktop.height, monitor))
        monitor = {0, 0, desktop.width, desktop.height};
    XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &bits);
    XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child);
    desktop.monitor =
        monitor_in_window(monitor, {x, y, static_cast<int>(width), static_cast<int>(height)});
    return desktop;
}

// True when an event arrives within ms milliseconds; never reads from the connection itself.
static bool event_within(Display *display, int ms)
{
    if (XPending(display))
        return true;
    pollfd ready = {ConnectionNumber(display), POLLIN, 0};
    return poll(&ready, 1, ms) > 0 && XPending(display);
}

// A change comes as a burst of events (xrandr sends several, a window manager moves and resizes
// in steps): the layout is read once the burst has been quiet for 50 ms.
// The first reading needs no event: the window manager may have placed the window before the
// thread listened.
static void follow(Display *display, Window window, desktop_layout last)
{
    for (bool first = true;; first = false) {
        XEvent event;
        if (!first) {
            XNextEvent(display, &event);
            XRRUpdateConfiguration(&event);
        }
        while (event_within(display, 50)) {
            XNextEvent(display, &event);
            XRRUpdateConfiguration(&event);
        }
        const desktop_layout now = read_layout(display, window, last.depth);
        if (same_layout(now, last))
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
    // The thread runs until the process ends; it holds nothing that needs putting away.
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
