// Reads the piece's keys from the library's keyboard buffer.
#include "app/keys.h"

#include <allegro.h>

// Called by the library on its input thread for every key as it goes into the buffer: Enter
// pressed with Alt held goes in with no character, so that the loop, which reads the buffer
// after Alt may have been let go already, still tells it from Enter alone. The library's X
// keyboard gives keys with Alt no character itself; its Windows keyboard gives Enter's.
static int mark_alt_enter(int character, int *scancode)
{
    if (*scancode == KEY_ENTER && (key_shifts & KB_ALT_FLAG))
        return 0;
    return character;
}

void start_piece_keys()
{
    keyboard_ucallback = mark_alt_enter;
}

piece_key next_piece_key()
{
    while (keypressed()) {
        const int read = readkey();
        const int scancode = read >> 8;
        if (scancode == KEY_M)
            return PIECE_KEY_MUTE;
        if (scancode == KEY_F11 || (scancode == KEY_ENTER && (read & 0xff) == 0))
            return PIECE_KEY_WINDOW;
    }
    return PIECE_KEY_NONE;
}
