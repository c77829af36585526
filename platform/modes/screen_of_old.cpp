// The 640x480 screen of old where switching the display's mode does no harm (Windows switches
// back when the piece ends or loses the focus; the browser has only its canvas): a full-screen
// mode first, then a window.
#include "platform/desktop.h"

#include <allegro.h>

bool open_screen_of_old(shown_screen &shown, std::string &reason)
{
    shown.desktop = false;
    shown.width = OLD_SCREEN_WIDTH;
    shown.height = OLD_SCREEN_HEIGHT;
    shown.area = {0, 0, OLD_SCREEN_WIDTH, OLD_SCREEN_HEIGHT};
    set_color_depth(16);
    if (set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, OLD_SCREEN_WIDTH, OLD_SCREEN_HEIGHT, 0, 0) == 0)
        return true;
    reason = std::string("640x480 at 16 bits full screen: ") + allegro_error;
    if (set_gfx_mode(GFX_AUTODETECT_WINDOWED, OLD_SCREEN_WIDTH, OLD_SCREEN_HEIGHT, 0, 0) == 0)
        return true;
    reason += std::string("; window: ") + allegro_error;
    return false;
}
