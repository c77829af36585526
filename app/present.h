// The presentation step: the 320x240 canvas doubled onto the 640x480 screen.
#pragma once

#include <allegro.h>

enum { CANVAS_WIDTH = 320, CANVAS_HEIGHT = 240, SCREEN_WIDTH = 640, SCREEN_HEIGHT = 480 };

// Called by the main loop once per pass, on the main thread, with the library's screen as the
// target (benchmarks and the preview pass a memory bitmap): one stretching blit of the whole
// canvas onto the whole target, with no retrace wait, page flip or acquire.
void present_canvas(BITMAP *canvas, BITMAP *target);
