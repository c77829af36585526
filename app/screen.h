// Choosing and setting the screen: the desktop's own size and depth where it can be had, else
// the 640x480 mode of old.
#pragma once

#include "app/present.h"

#include <string>

// Called once by start-up on the main thread, after the keyboard and before the frame clock.
// Outside Windows, first a full screen at the desktop's own size and depth, which changes no
// display mode, with the picture on the primary monitor at the largest whole scale; when that
// fails (or the monitor cannot hold the canvas), and always on Windows, a 640x480 full-screen
// mode at 16 bits, then a 640x480 window, with the canvas doubled. Leaves the colour depth at 16
// for everything made afterwards. True with the picture's place; false with the reason.
bool set_screen(picture_place &place, std::string &reason);
