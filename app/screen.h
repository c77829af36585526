// Choosing and setting the screen: the desktop's own size and depth where it can be had, else
// the 640x480 screen of old; and following the desktop when it changes.
#pragma once

#include "app/present.h"

#include <string>

// Called once by start-up on the main thread, after the keyboard and before the frame clock.
// First a screen covering the desktop at its own size and depth, which changes no display mode,
// with the picture on the primary monitor at the largest whole scale; when that fails (or the
// monitor cannot hold the canvas), the 640x480 screen of old, with the canvas doubled: a
// full-screen mode at 16 bits where the platform offers one without harm, else or then a window.
// A fallback says on standard error why the desktop's screen was not taken. Leaves the colour
// depth at 16 for everything made afterwards. True with the picture's place; false with the
// reason, naming each way tried.
bool set_screen(picture_place &place, std::string &reason);

// Called by the main loop once a pass, on the main thread, after start_presenting: when the
// desktop has changed (a new size, a new primary monitor), presenting is stopped, the screen set
// again for the new layout, and presenting started again at the new largest scale, centred on
// the new primary monitor (on the 640x480 screen of old where the new one is refused). Asks nothing
// of the display on a pass with no change. When no screen can be had any more, says so on standard
// error and ends the process with status 1.
void follow_desktop(presenter &presenting);
