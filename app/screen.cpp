// Sets the screen: the desktop's own size first where the platform offers it, the 640x480 screen
// of old after; and sets it again when the desktop changes.
#include "app/screen.h"

#include "platform/desktop.h"
#include "platform/standard_streams.h"

#include <allegro.h>
#include <cstdlib>

static picture_place place_on_monitor(const desktop_layout &desktop)
{
    const monitor_area &monitor = desktop.monitor;
    return place_picture(monitor.x, monitor.y, monitor.width, monitor.height);
}

static std::string cannot_hold(const monitor_area &monitor)
{
    return "the monitor's " + std::to_string(monitor.width) + "x" + std::to_string(monitor.height) +
           " cannot hold the 320x240 canvas";
}

// The whole desktop at its own depth, the picture on the primary monitor; the library converts
// nothing per frame when the screen has the display's own pixel format. The desktop is the one
// that changed, or else the one the platform reports.
static bool set_desktop_screen(const desktop_layout *changed, picture_place &place,
                               std::string &reason)
{
    desktop_layout desktop{};
    if (changed)
        desktop = *changed;
    else if (!find_desktop(desktop, reason))
        return false;
    place = place_on_monitor(desktop);
    if (place.scale < 1) {
        reason = cannot_hold(desktop.monitor);
        return false;
    }
    return open_desktop_screen(desktop, reason);
}

// The screen for the desktop, else the 640x480 screen of old (saying on standard error why the
// desktop's was not taken, when there is a reason to give); the colour depth back at 16 either
// way. False with both reasons when neither could be had.
static bool open_screen(const desktop_layout *changed, picture_place &place,
                        std::string &desktop_reason, std::string &old_reason)
{
    bool set = set_desktop_screen(changed, place, desktop_reason);
    if (!set) {
        place = {0, 0, 2};
        set = open_screen_of_old(old_reason);
        if (set && !desktop_reason.empty())
            say_on_standard_error(std::string("no screen at the desktop's ") +
                                  (changed ? "new size (" : "size (") + desktop_reason +
                                  "); showing the 640x480 screen of old instead");
    }
    set_color_depth(16);
    return set;
}

bool set_screen(picture_place &place, std::string &reason)
{
    std::string desktop_reason, old_reason;
    if (open_screen(nullptr, place, desktop_reason, old_reason))
        return true;
    reason = "no screen: " + (desktop_reason.empty() ? "" : "desktop " + desktop_reason + "; ") +
             old_reason;
    return false;
}

void follow_desktop(presenter &presenting)
{
    desktop_layout desktop{};
    if (!desktop_changed(desktop))
        return;
    // A monitor too small for the canvas (a screen being rearranged, say) keeps the picture as it
    // was until the next change.
    if (place_on_monitor(desktop).scale < 1)
        return;
    stop_presenting(presenting);
    picture_place place;
    std::string reason, old_reason;
    if (!open_screen(&desktop, place, reason, old_reason)) {
        say_on_standard_error("no screen after the desktop changed: desktop " + reason + "; " +
                              old_reason);
        std::exit(1);
    }
    if (!start_presenting(presenting, screen, place)) {
        say_on_standard_error("no memory for enlarging the canvas after the desktop changed");
        std::exit(1);
    }
}
