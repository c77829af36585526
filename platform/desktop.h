// The desktop the piece fills: its size, its depth and the monitor the picture belongs on, a
// screen set at that size without switching the display's mode, the 640x480 screen of old after
// it, and the desktop's changes while the piece plays.
#pragma once

#include "platform/monitor.h"

#include <string>

// The screen the piece sets on the desktop, in screen pixels and bits per pixel; the part of it
// the picture is centred on (the primary monitor), in the screen's own coordinates; and where
// the screen's top-left corner lies on the desktop. The screen is the whole desktop, at 0, 0,
// except under an X window manager, where it is the primary monitor, at that monitor's corner.
struct desktop_layout {
    int width, height, depth;
    monitor_area monitor;
    int x, y;
};

// Called once by set_screen on the main thread, after the keyboard starts: the desktop as the
// platform reports it. False where the platform has no screen at the desktop's own size to offer
// (reason "" when that is by choice), or when the desktop cannot be asked (reason says why).
bool find_desktop(desktop_layout &desktop, std::string &reason);

// Called by set_screen on the main thread after find_desktop, with its layout, and by
// follow_desktop with a new one: the library's screen at the layout's size and depth and at its
// place, no display mode switched (any screen open before is shut first).
// False with the reason when the library refused it; the colour depth is then set again by the
// caller for its fallback.
bool open_desktop_screen(const desktop_layout &desktop, std::string &reason);

// Called by set_screen on the main thread when the desktop's screen is not to be had (and by
// follow_desktop when the desktop's new size cannot be had): the 640x480 screen of old at 16
// bits, the canvas doubled on it; full screen where the platform switches modes harmlessly, else
// or then in a window. False with the reason, naming each way tried.
bool open_screen_of_old(std::string &reason);

// Called by the main loop once a pass (through follow_desktop), on the main thread, while the
// screen open_desktop_screen set is open: true, with the new layout, when the desktop's size or
// its primary monitor changed since the screen was opened or since the last call that returned
// true (docking, undocking, a new mode), so that the screen is to be set again. It asks nothing
// of the display that could hold the loop up.
bool desktop_changed(desktop_layout &desktop);
