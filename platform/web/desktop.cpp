// The desktop in the browser: the page's one canvas, which the web platform reports as a desktop
// of the canvas's own size; the page scales it, and has its own full-screen control.
#include "platform/desktop.h"

#include <allegro.h>

bool find_desktop(desktop_layout &desktop, std::string &reason)
{
    if (get_desktop_resolution(&desktop.width, &desktop.height) != 0) {
        reason = "the page's canvas size is unknown";
        return false;
    }
    desktop.depth = screen_depth();
    desktop.monitor = {0, 0, desktop.width, desktop.height};
    desktop.managed = false;
    desktop.monitor_index = -1;
    return true;
}

bool open_desktop_screen(shown_screen &shown, const desktop_layout &desktop, std::string &reason)
{
    shown.desktop = false;
    set_color_depth(desktop.depth);
    if (set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, desktop.width, desktop.height, 0, 0) != 0) {
        reason = std::to_string(desktop.width) + "x" + std::to_string(desktop.height) + " at " +
                 std::to_string(desktop.depth) + " bits: " + allegro_error;
        return false;
    }
    shown.layout = desktop;
    shown.width = desktop.width;
    shown.height = desktop.height;
    shown.area = desktop.monitor;
    shown.desktop = true;
    return true;
}

desktop_change desktop_changed(shown_screen &, desktop_layout &)
{
    return DESKTOP_SAME;
}

void show_windowed(shown_screen &) {}
