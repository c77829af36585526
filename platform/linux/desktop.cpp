// The desktop on X: the screen's size and depth from the library, the primary monitor from the
// server, and the library's full-screen window at that size.
#include "platform/desktop.h"

#include <allegro.h>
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

bool find_desktop(desktop_layout &desktop, std::string &reason)
{
    if (get_desktop_resolution(&desktop.width, &desktop.height) != 0) {
        reason = "the desktop's size is unknown";
        return false;
    }
    desktop.depth = desktop_color_depth() >= 15 ? desktop_color_depth() : 16;
    if (!find_primary_monitor(desktop.monitor))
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
    cover_whole_screen();
    return true;
}

bool desktop_changed(desktop_layout &)
{
    return false;
}
