// The depth every platform sets its screens at.
#include "platform/desktop.h"

#include <allegro.h>

int screen_depth()
{
    return desktop_color_depth() >= 15 ? desktop_color_depth() : 16;
}
