// The presentation step: the 320x240 canvas enlarged by a whole factor onto the screen, centred
// on black, by the display's server where it can, else on the processor.
#pragma once

#include "app/piece.h"
#include "platform/server_scaling.h"

#include <allegro.h>

// Where the picture goes: the canvas enlarged `scale` times, its top-left corner at x, y.
struct picture_place {
    int x, y, scale;
};

// Called by start-up (and by tests and benchmarks): the largest whole scale at which the canvas
// fits into the width x height area whose top-left corner is at x, y, centred in it (rounded
// down); scale 0 when even the canvas itself does not fit. The page's lay_out
// (web/page/index.html) places the picture the same way in device pixels, with the same
// truncating division, but its least scale is 1: here 0 tells set_screen that the monitor cannot
// hold the canvas, so that it falls back to the 640x480 screen, while a browser window has no
// screen to fall back on and shows the middle of the picture at 1:1.
picture_place place_picture(int x, int y, int width, int height);

// What presenting keeps between frames, at the target's depth: the place, every 16-bit colour
// as the library's blit converts it (colour c at row c / 256, column c % 256), a strip of one
// canvas row widened and repeated `scale` times, where the server enlarges the picture what it
// keeps for that (else null), and whether the line on the processor's enlarging has been said
// (kept from one start to the next).
struct presenter {
    picture_place place;
    BITMAP *colours, *strip;
    server_scaling *server;
    bool fallback_said;
};

// Called by start-up once the screen is set, on the main thread, and again after stop_presenting
// whenever the screen or the place changes: makes the colours and the strip for the target's
// depth and clears the whole target to black, which stays black around the picture. With the
// library's screen as the target, the display's server enlarges the picture where it can; where
// it cannot, one line on standard error says why the processor does it, the first time only.
// ZIB_PRESENT=cpu in the environment asks for the processor. False when memory is short.
bool start_presenting(presenter &presenting, BITMAP *target, picture_place place);

// Called by the main loop once per pass, on the main thread, with the library's screen as the
// target (tests, benchmarks and the preview pass memory bitmaps): the 16-bit canvas enlarged by
// repeating pixels, each pixel converted as the library's blit converts it to the target's
// depth, so that every enlarged pixel equals stretch_blit's at 16 bits, whichever of the two
// enlarges it. Touches nothing of the target outside the picture. C linkage, so that the timed
// build can wrap it at link time.
extern "C" void present_canvas(BITMAP *canvas, BITMAP *target, const presenter &presenting);

// Called at shut-down, and before start_presenting is called again: frees the colours, the strip
// and the server's part. Safe on a presenter that is stopped already or was never started.
void stop_presenting(presenter &presenting);
