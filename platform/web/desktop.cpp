// The desktop in the browser: the page's one canvas, which the web platform reports as a desktop
// of the canvas's own size; the page scales it.
#include "platform/desktop.h"

#include <allegro.h>

bool find_desktop(desktop_layout &desktop, std::string &reason)
{
    if (get_desktop_resolution(&desktop.width, &desktop.height) != 0) {
        reason = "the page's canvas size is unknown";
        return false;
    }
    desktop.depth = desktop_color_depth() >= 15 ? desktop_color_depth() : 16;
    desktop.monitor = {0, 0, desktop.width, desktop.height};
    return true;
}

bool open_desktop_screen(const desktop_layout &desktop, std::string &reason)
{
    set_color_depth(desktop.depth);
    if (set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, desktop.width, desktop.height, 0, 0) != 0) {
        reason = std::to_string(desktop.width) + "x" + std::to_string(desktop.height) + " at " +
                 std::to_string(desktop.depth) + " bits: " + allegro_error;
        return false;
    }
    return true;
}

bool desktop_changed(desktop_layout &)
{
    return false;
}
