// The primary monitor's place on the X screen, asked of the server on a connection of its own
// or on the desktop follower's.
#include "platform/monitor.h"
#include "platform/linux/x_monitor.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xinerama.h>
#include <X11/extensions/Xrandr.h>
#include <algorithm>

// The part the two rectangles share; empty (zero size) when they share none.
static monitor_area intersect(const monitor_area &a, const monitor_area &b)
{
    const int left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    const int right = std::min(a.x + a.width, b.x + b.width);
    const int bottom = std::min(a.y + a.height, b.y + b.height);
    if (right <= left || bottom <= top)
        return {0, 0, 0, 0};
    return {left, top, right - left, bottom - top};
}

monitor_area picture_area(const monitor_area &window, int extent_width, int extent_height,
                          const monitor_area &primary, int screen_width, int screen_height)
{
    monitor_area shown = intersect(window, {0, 0, screen_width, screen_height});
    shown = intersect(shown, {window.x, window.y, extent_width, extent_height});
    const bool covers_primary = window.x <= primary.x && window.y <= primary.y &&
                                window.x + window.width >= primary.x + primary.width &&
                                window.y + window.height >= primary.y + primary.height;
    if (covers_primary && (window.width > primary.width || window.height > primary.height)) {
        const monitor_area on_primary = intersect(shown, primary);
        if (on_primary.width > 0)
            shown = on_primary;
    }
    if (shown.width <= 0)
        return {0, 0, 0, 0};
    return {shown.x - window.x, shown.y - window.y, shown.width, shown.height};
}

bool choose_monitor(const monitor_report &report, monitor_area &area)
{
    std::vector<monitor_area> candidates;
    for (const randr_monitor &monitor : report.randr)
        if (monitor.primary)
            candidates.push_back(monitor.area);
    candidates.insert(candidates.end(), report.xinerama.begin(), report.xinerama.end());
    for (const randr_monitor &monitor : report.randr)
        candidates.push_back(monitor.area);
    for (const monitor_area &candidate : candidates) {
        const monitor_area shown =
            intersect(candidate, {0, 0, report.screen_width, report.screen_height});
        if (shown.width > 0) {
            area = shown;
            return true;
        }
    }
    return false;
}

// RandR 1.5 names the monitors and the primary one in a single request; older servers and
// those without RandR leave it to Xinerama.
static void read_randr_monitors(Display *display, monitor_report &report)
{
    int event_base, error_base, major = 0, minor = 0;
    if (!XRRQueryExtension(display, &event_base, &error_base) ||
        !XRRQueryVersion(display, &major, &minor) || major * 100 + minor < 105)
        return;
    int count = 0;
    XRRMonitorInfo *monitors = XRRGetMonitors(display, DefaultRootWindow(display), True, &count);
    for (int i = 0; i < count; i++)
        report.randr.push_back(
            {{monitors[i].x, monitors[i].y, monitors[i].width, monitors[i].height},
             monitors[i].primary != 0});
    if (monitors)
        XRRFreeMonitors(monitors);
}

static void read_xinerama_screens(Display *display, monitor_report &report)
{
    int event_base, error_base;
    if (!XineramaQueryExtension(display, &event_base, &error_base) || !XineramaIsActive(display))
        return;
    int count = 0;
    XineramaScreenInfo *screens = XineramaQueryScreens(display, &count);
    for (int i = 0; i < count; i++)
        report.xinerama.push_back(
            {screens[i].x_org, screens[i].y_org, screens[i].width, screens[i].height});
    if (screens)
        XFree(screens);
}

bool read_primary_monitor(Display *display, int screen_width, int screen_height, monitor_area &area,
                          int &xinerama_index)
{
    monitor_report report{screen_width, screen_height, {}, {}};
    read_randr_monitors(display, report);
    read_xinerama_screens(display, report);
    if (!choose_monitor(report, area))
        return false;
    // With one monitor there is nothing to choose, and a manager that reads its monitors late
    // (xfwm4, just after a change) sizes the window from an old list.
    xinerama_index = -1;
    if (report.xinerama.size() > 1)
        for (std::size_t i = 0; i < report.xinerama.size(); i++) {
            const monitor_area &screen = report.xinerama[i];
            if (screen.x == area.x && screen.y == area.y && screen.width == area.width &&
                screen.height == area.height) {
                xinerama_index = static_cast<int>(i);
                break;
            }
        }
    return true;
}

// A connection of its own, closed again before start-up sets the screen, leaves the library's
// connection and its event handling as they were.
bool find_primary_monitor(monitor_area &area)
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    int xinerama_index;
    const bool found =
        read_primary_monitor(display, DisplayWidth(display, DefaultScreen(display)),
                             DisplayHeight(display, DefaultScreen(display)), area, xinerama_index);
    XCloseDisplay(display);
    return found;
}
