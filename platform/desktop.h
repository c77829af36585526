// The desktop the piece fills: its size, its depth and the monitor the picture belongs on, a
// screen set at that size without switching the display's mode, the 640x480 screen of old after
// it, the desktop's and the window's changes while the piece plays, and full screen or a window.
#pragma once

#include "platform/monitor.h"

#include <string>

// The desktop the piece sets its screen on, in screen pixels and bits per pixel, and the part of
// it the picture belongs on (the primary monitor); under an X window manager managed is set, and
// monitor_index is the primary's number for the manager (Xinerama's; -1 where there is none, and
// on the other platforms).
struct desktop_layout {
    int width, height, depth;
    monitor_area monitor;
    bool managed;
    int monitor_index;
};

// The piece's screen as it is shown and followed: kept by the main loop (through app/screen.h)
// for the whole run, and read and written by the desktop code on the main thread alone.
struct shown_screen {
    desktop_layout layout; // the desktop as last followed
    int width, height;     // the library's screen, the most the window can show
    monitor_area area;     // where the picture is centred, on the library's screen
    bool desktop;          // the desktop's own screen, not the 640x480 screen of old
    bool windowed;         // a window was asked for, not full screen
    int window_width;      // the window's size when it opens or is asked for
    int window_height;
    bool asked_again;         // full screen asked for again since the manager took it away
    bool placed;              // the window put onto the primary monitor by hand for this layout
    long long place_after_ms; // when it is to be put there, on the monotonic clock (0: not)
};

// The 640x480 screen of old, the canvas doubled on it: the fallback of every platform.
enum { OLD_SCREEN_WIDTH = 640, OLD_SCREEN_HEIGHT = 480 };

// Called by each platform's desktop code on the main thread, once the library has started: the
// depth a screen is set at, the desktop's own at 15 bits or more (the library then converts
// nothing per frame), else 16, which the present converts once.
int screen_depth();

// Called once by set_screen on the main thread, after the keyboard starts: the desktop as the
// platform reports it. False where the platform has no screen at the desktop's own size to offer
// (reason "" when that is by choice), or when the desktop cannot be asked (reason says why).
bool find_desktop(desktop_layout &desktop, std::string &reason);

// Called by set_screen on the main thread after find_desktop, with its layout, and by
// follow_desktop with a new one: the library's screen at the layout's size and depth and at its
// place, no display mode switched (any screen open before is shut first), full screen or, where
// shown.windowed is set, a window of shown.window_width x shown.window_height. Sets shown's
// layout, size, area and desktop. False with the reason when the library refused it; the colour
// depth is then set again by the caller for its fallback.
bool open_desktop_screen(shown_screen &shown, const desktop_layout &desktop, std::string &reason);

// Called by set_screen on the main thread when the desktop's screen is not to be had (and by
// follow_desktop when the desktop's new size cannot be had): the 640x480 screen of old at 16
// bits, the canvas doubled on it; full screen where the platform switches modes harmlessly, else
// or then in a window. Sets shown's size and area and clears desktop. False with the reason,
// naming each way tried.
bool open_screen_of_old(shown_screen &shown, std::string &reason);

enum desktop_change {
    DESKTOP_SAME,       // nothing to do
    DESKTOP_NEW_AREA,   // the picture goes to shown.area, on the same screen
    DESKTOP_NEW_SCREEN, // the screen is to be set again, for the layout given
};

// Called by the main loop once a pass (through follow_desktop), on the main thread, while a screen
// is open: what changed since the last call. The screen is set again when the desktop grew past
// it or the 640x480 screen of old can give way to the desktop's; for anything else (a smaller
// desktop, a new primary monitor, a window moved, resized or tiled by a window manager, full
// screen taken away) the window is asked onto the primary monitor again where that is needed,
// and the picture follows it. It asks nothing of the display that could hold the loop up.
desktop_change desktop_changed(shown_screen &shown, desktop_layout &desktop);

// Called by the main loop on the main thread (through switch_window) when full screen or a window
// is asked for, after shown.windowed and its size are set: the screen's window made full screen
// on the primary monitor, or a window of that size on it. The picture follows through
// desktop_changed.
void show_windowed(shown_screen &shown);
