// Choosing and setting the screen: the desktop's own size and depth where it can be had, else
// the 640x480 screen of old; following the desktop and the window when they change; and full
// screen or a window.
#pragma once

#include "app/present.h"
#include "platform/desktop.h"

#include <string>

// Called once by start-up on the main thread, after the keyboard and before the frame clock,
// with shown.windowed set as the command line asks (the rest of shown is set here).
// First a screen covering the desktop at its own size and depth, which changes no display mode,
// with the picture on the primary monitor at the largest whole scale (or a window on it); when
// that fails (or the monitor cannot hold the canvas), the 640x480 screen of old, with the canvas
// doubled: a full-screen mode at 16 bits where the platform offers one without harm, else or then
// a window. A fallback says on standard error why the desktop's screen was not taken. Leaves the
// colour depth at 16 for everything made afterwards. True with the picture's place; false with
// the reason, naming each way tried.
bool set_screen(shown_screen &shown, picture_place &place, std::string &reason);

// Called by the main loop once a pass, on the main thread, after start_presenting: when the
// desktop or the window has changed (a new size, a new primary monitor, a window moved, resized
// or tiled), the picture is started again at the new largest scale, centred where it now
// belongs; the screen itself is set again only where the old one cannot hold the new desktop (on
// the 640x480 screen of old where the new one is refused). Asks nothing of the display on a pass
// with no change. When no screen can be had any more, says so on standard error and ends the
// process with status 1.
void follow_desktop(shown_screen &shown, presenter &presenting);

// Called by the main loop on the main thread for Alt+Enter or F11: full screen becomes a window of
// the largest whole scale that fits two thirds of the primary monitor, and a window full screen;
// the picture follows on a later pass. Nothing changes on the 640x480 screen of old.
void switch_window(shown_screen &shown);
