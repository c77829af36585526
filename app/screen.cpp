// Sets the screen: the desktop's own size first (outside Windows), the 640x480 mode of old after.
#include "app/screen.h"

#include <allegro.h>

#ifndef ALLEGRO_WINDOWS
#include "app/monitor.h"

#ifdef ALLEGRO_WITH_XWINDOWS
#include <xalleg.h>

// The library centres its full-screen window on the mode that VidMode reports; on a screen of
// several monitors that is one monitor's mode, and the window, as wide as the whole screen, ends
// up half a monitor to the left. Put back at the screen's corner, it covers the whole screen.
static void cover_whole_screen()
{
    if (gfx_driver->id != GFX_XWINDOWS_FULLSCREEN)
        return;
    XMoveWindow(_xwin.display, _xwin.window, 0, 0);
    XSync(_xwin.display, False);
}
#else
static void cover_whole_screen() {}
#endif

// The whole desktop at its own depth, the picture on the primary monitor; the library converts
// nothing per frame when the screen has the display's own pixel format.
static bool set_desktop_screen(picture_place &place, std::string &reason)
{
    int width, height;
    if (get_desktop_resolution(&width, &height) != 0) {
        reason = "the desktop's size is unknown";
        return false;
    }
    monitor_area monitor{0, 0, width, height};
    if (!find_primary_monitor(monitor))
        monitor = {0, 0, width, height};
    place = place_picture(monitor.x, monitor.y, monitor.width, monitor.height);
    const std::string size = std::to_string(monitor.width) + "x" + std::to_string(monitor.height);
    if (place.scale < 1) {
        reason = "the monitor's " + size + " cannot hold the 320x240 canvas";
        return false;
    }
    const int depth = desktop_color_depth() >= 15 ? desktop_color_depth() : 16;
    set_color_depth(depth);
    if (set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, width, height, 0, 0) != 0) {
        reason = std::to_string(width) + "x" + std::to_string(height) + " at " +
                 std::to_string(depth) + " bits: " + allegro_error;
        return false;
    }
    cover_whole_screen();
    return true;
}
#endif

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
    bool set = false;
#ifndef ALLEGRO_WINDOWS
    // Windows keeps its mode switch: its drivers scale a 640x480 mode with the aspect kept.
    set = set_desktop_screen(place, desktop_reason);
#endif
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
