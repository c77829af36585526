// Which part of the X screen the picture belongs on when one screen spans several monitors.
#pragma once

// A rectangle of the X screen, in screen pixels.
struct monitor_area {
    int x, y, width, height;
};

// Called once by start-up on the main thread, before the screen is set: the place of the
// primary monitor on the X screen (RandR's primary output, else the first Xinerama screen).
// False when the display reports no monitors; the whole screen is then the one monitor.
bool find_primary_monitor(monitor_area &area);
