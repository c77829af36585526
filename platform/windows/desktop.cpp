// The desktop on Windows: not offered yet; the piece keeps its 640x480 mode there, which Windows
// and its drivers scale to the monitor with the aspect kept.
#include "platform/desktop.h"

#include <allegro.h>

bool find_desktop(desktop_layout &, std::string &reason)
{
    reason = "";
    return false;
}

bool open_desktop_screen(const desktop_layout &, std::string &reason)
{
    reason = "not offered on Windows";
    return false;
}

bool open_screen_of_old(std::string &reason)
{
    set_color_depth(16);
    if (set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, 640, 480, 0, 0) == 0)
        return true;
    reason = std::string("640x480 at 16 bits full screen: ") + allegro_error;
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, 640, 480, 0, 0) == 0)
        return true;
    reason += std::string("; window: ") + allegro_error;
    return false;
}

bool desktop_changed(desktop_layout &)
{
    return false;
}
