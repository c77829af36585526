// The desktop on Windows: not offered yet; the piece keeps its 640x480 mode there, which Windows
// and its drivers scale to the monitor with the aspect kept.
#include "platform/desktop.h"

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

bool desktop_changed(desktop_layout &)
{
    return false;
}
