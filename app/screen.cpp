// Sets the screen: the desktop's own size first where the platform offers it, the 640x480 screen
// of old after; follows the desktop and the window when they change; and switches between full
// screen and a window.
#include "app/screen.h"

#include "platform/standard_streams.h"

#include <algorithm>
#include <allegro.h>
#include <cstdlib>

// The picture centred on the area; in an area too small for the canvas (a window a manager made
// smaller than it was let), at its corner unenlarged.
static picture_place place_in(const monitor_area &area)
{
    const picture_place place = place_picture(area.x, area.y, area.width, area.height);
    if (place.scale < 1)
        return {area.x, area.y, 1};
    return place;
}

static bool holds_canvas(const monitor_area &monitor)
{
    return place_picture(0, 0, monitor.width, monitor.height).scale >= 1;
}

static std::string cannot_hold(const monitor_area &monitor)
{
    return "the monitor's " + std::to_string(monitor.width) + "x" + std::to_string(monitor.height) +
           " cannot hold the 320x240 canvas";
}

// The window's size: the largest whole scale of the canvas that fits two thirds of the monitor,
// the canvas itself at least.
static void size_window(shown_screen &shown, const monitor_area &monitor)
{
    const picture_place place = place_picture(0, 0, monitor.width * 2 / 3, monitor.height * 2 / 3);
    const int scale = std::max(1, place.scale);
    shown.window_width = CANVAS_WIDTH * scale;
    shown.window_height = CANVAS_HEIGHT * scale;
}

// The whole desktop at its own depth, the picture on the primary monitor; the library converts
// nothing per frame when the screen has the display's own pixel format. The desktop is the one
// that changed, or else the one the platform reports.
static bool set_desktop_screen(shown_screen &shown, const desktop_layout *changed,
                               std::string &reason)
{
    desktop_layout desktop{};
    if (changed)
        desktop = *changed;
    else if (!find_desktop(desktop, reason))
        return false;
    // The screen of old follows this desktop when it changes, not at every look.
    shown.layout = desktop;
    if (!holds_canvas(desktop.monitor)) {
        reason = cannot_hold(desktop.monitor);
        return false;
    }
    size_window(shown, desktop.monitor);
    return open_desktop_screen(shown, desktop, reason);
}

// The screen for the desktop, else the 640x480 screen of old (saying on standard error why the
// desktop's was not taken, when there is a reason to give); the colour depth back at 16 either
// way. False with both reasons when neither could be had.
static bool open_screen(shown_screen &shown, const desktop_layout *changed,
                        std::string &desktop_reason, std::string &old_reason)
{
    bool set = set_desktop_screen(shown, changed, desktop_reason);
    if (!set) {
        set = open_screen_of_old(shown, old_reason);
        if (set && !desktop_reason.empty())
            say_on_standard_error(std::string("no screen at the desktop's ") +
                                  (changed ? "new size (" : "size (") + desktop_reason +
                                  "); showing the 640x480 screen of old instead");
    }
    set_color_depth(16);
    return set;
}

bool set_screen(shown_screen &shown, picture_place &place, std::string &reason)
{
    std::string desktop_reason, old_reason;
    if (open_screen(shown, nullptr, desktop_reason, old_reason)) {
        place = place_in(shown.area);
        return true;
    }
    reason = "no screen: " + (desktop_reason.empty() ? "" : "desktop " + desktop_reason + "; ") +
             old_reason;
    return false;
}

static void restart_presenting(presenter &presenting, const monitor_area &area)
{
    stop_presenting(presenting);
    if (!start_presenting(presenting, screen, place_in(area))) {
        say_on_standard_error("no memory for enlarging the canvas after the desktop changed");
        std::exit(1);
    }
}

void follow_desktop(shown_screen &shown, presenter &presenting)
{
    desktop_layout desktop{};
    switch (desktop_changed(shown, desktop)) {
    case DESKTOP_SAME:
        return;
    case DESKTOP_NEW_AREA:
        restart_presenting(presenting, shown.area);
        return;
    case DESKTOP_NEW_SCREEN:
        break;
    }
    // A monitor too small for the canvas (a screen being rearranged, say) keeps the picture as it
    // was until the next change.
    if (!holds_canvas(desktop.monitor))
        return;
    stop_presenting(presenting);
    std::string reason, old_reason;
    if (!open_screen(shown, &desktop, reason, old_reason)) {
        say_on_standard_error("no screen after the desktop changed: desktop " + reason + "; " +
                              old_reason);
        std::exit(1);
    }
    restart_presenting(presenting, shown.area);
}

void switch_window(shown_screen &shown)
{
    shown.windowed = !shown.windowed;
    size_window(shown, shown.layout.monitor);
    show_windowed(shown);
}
