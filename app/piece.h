// The piece's fixed figures, in one place for everything that must agree on them: the piece, its
// frame clock and presenting, the recorder, the least player, the tools and the tests.
#pragma once

// Passes of the main loop a second, and so frames of a recording a second.
enum { FRAMES_PER_SECOND = 60 };

// The tune's volume on the module player's scale of 0 to 255, and the channels that sound.
enum { PIECE_VOLUME = 128, PIECE_CHANNELS = 4 };

// The canvas every frame is drawn into. SCREEN_WIDTH x SCREEN_HEIGHT is the mode of the fallback
// path and of the Windows build, where the canvas is doubled.
enum { CANVAS_WIDTH = 320, CANVAS_HEIGHT = 240, SCREEN_WIDTH = 640, SCREEN_HEIGHT = 480 };
