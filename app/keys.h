// The keys the piece answers besides Esc, read from the keyboard's buffer so that a quick tap
// between two passes still counts.
#pragma once

enum piece_key {
    PIECE_KEY_NONE,
    PIECE_KEY_MUTE,   // M
    PIECE_KEY_WINDOW, // Alt+Enter or F11: full screen or a window
};

// Called once by start-up on the main thread, after the keyboard starts: marks Alt+Enter as it
// goes into the buffer, with the Alt key still held.
void start_piece_keys();

// Called by the main loop on the main thread, once a pass and again until it gives
// PIECE_KEY_NONE: the next key of the piece's in the keyboard's buffer; other keys are dropped.
piece_key next_piece_key();
