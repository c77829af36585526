// The piece's fixed figures, in one place for everything that must agree on them: the piece, its
// frame clock and presenting, the recorder, the least player, the tools and the tests.
#pragma once

#include "platform/desktop.h"

// Passes of the main loop a second, and so frames of a recording a second.
enum { FRAMES_PER_SECOND = 60 };

// The tune's volume on the module player's scale of 0 to 255, and the channels that sound.
enum { PIECE_VOLUME = 128, PIECE_CHANNELS = 4 };

// The canvas every frame is drawn into, and the 640x480 screen of old on which the fallback
// doubles it (what the tools and benchmarks draw onto).
enum {
    CANVAS_WIDTH = 320,
    CANVAS_HEIGHT = 240,
    SCREEN_WIDTH = OLD_SCREEN_WIDTH,
    SCREEN_HEIGHT = OLD_SCREEN_HEIGHT
};
