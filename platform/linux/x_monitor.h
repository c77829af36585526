// The primary monitor asked of an X server on a connection the caller already has.
#pragma once

#include "platform/monitor.h"

#include <X11/Xlib.h>

// Called by find_primary_monitor, and by the desktop's follower on its own thread with its own
// connection: the primary monitor of a screen of the given size, as choose_monitor takes it.
// The size is passed in because a connection's own idea of it lags behind a change of the
// screen until its RandR events have been read. xinerama_index is the Xinerama screen of the
// same place, which is how a window manager numbers monitors (-1 where none is).
bool read_primary_monitor(Display *display, int screen_width, int screen_height, monitor_area &area,
                          int &xinerama_index);
