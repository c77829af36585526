// Which part of the X screen the picture belongs on when one screen spans several monitors.
#pragma once

#include <vector>

// A rectangle of the X screen, in screen pixels.
struct monitor_area {
    int x, y, width, height;
};

// Called on X by find_desktop, on the main thread, before the screen is set: the place of the
// primary monitor on the X screen (RandR's primary output, else the first Xinerama screen).
// False when the display reports no monitors; the whole screen is then the one monitor.
bool find_primary_monitor(monitor_area &area);

// One of RandR's monitors, as the server lists it.
struct randr_monitor {
    monitor_area area;
    bool primary;
};

// What an X server says about its monitors: the screen's size, RandR's monitors and the
// Xinerama screens, each list in the server's order and empty where the server lacks the
// extension.
struct monitor_report {
    int screen_width, screen_height;
    std::vector<randr_monitor> randr;
    std::vector<monitor_area> xinerama;
};

// Called by find_primary_monitor, and by tests with reports of their own: the first RandR
// monitor marked primary, else the first Xinerama screen, else the first RandR monitor, taking
// only monitors that show some of the screen and clipping the one taken to it. False when none
// is left.
bool choose_monitor(const monitor_report &report, monitor_area &area);

// Called by the X desktop code on the main thread whenever its window's place or size is new, and
// by tests: the part of the window (its place and size on a screen_width x screen_height screen)
// that the picture is centred on, in the window's own coordinates. That is the window as far as
// it lies on the screen and within the extent of the library's screen drawn into it, or the
// primary monitor where the window covers it and more (without a window manager the window is
// the whole screen). Of zero size when none of the window shows.
monitor_area picture_area(const monitor_area &window, int extent_width, int extent_height,
                          const monitor_area &primary, int screen_width, int screen_height);
