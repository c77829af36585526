// Sets the screen: the desktop's own size first where the platform offers it, the 640x480 mode
// of old after.
#include "app/screen.h"

#include "platform/desktop.h"

#include <allegro.h>

// The whole desktop at its own depth, the picture on the primary monitor; the library converts
// nothing per frame when the screen has the display's own pixel format.
static bool set_desktop_screen(picture_place &place, std::string &reason)
{
    desktop_layout desktop;
    if (!find_desktop(desktop, reason))
        return false;
    const monitor_area &monitor = desktop.monitor;
    place = place_picture(monitor.x, monitor.y, monitor.width, monitor.height);
    if (place.scale < 1) {
        reason = "the monitor's " + std::to_string(monitor.width) + "x" +
                 std::to_string(monitor.height) + " cannot hold the 320x240 canvas";
        return false;
    }
    return open_desktop_screen(desktop, reason);
}

// A 640x480 full-screen mode at 16 bits, then a window of the same size: the same picture.
static bool set_mode_of_old(picture_place &place, std::string &reason)
{
    set_color_depth(16);
    place = {0, 0, 2};
    if (set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0) == 0)
        return true;
    reason = std::string("640x480 at 16 bits full screen: ") + allegro_error;
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0) == 0)
        return true;
    reason += std::string("; window: ") + allegro_error;
    return false;
}

bool set_screen(picture_place &place, std::string &reason)
{
    std::string desktop_reason;
    bool set = set_desktop_screen(place, desktop_reason);
    std::string old_reason;
    if (!set)
        set = set_mode_of_old(place, old_reason);
    set_color_depth(16);
    if (!set)
        reason =
            "no screen: " + (desktop_reason.empty() ? "" : "desktop " + desktop_reason + "; ") +
            old_reason;
    return set;
}
