// Reads the piece's keys from the library's keyboard buffer.
#include "app/keys.h"

#include <allegro.h>

piece_key next_piece_key()
{
    while (keypressed()) {
        const int scancode = readkey() >> 8;
        if (scancode == KEY_M)
            return PIECE_KEY_MUTE;
        if (scancode == KEY_F11 || (scancode == KEY_ENTER && (key_shifts & KB_ALT_FLAG)))
            return PIECE_KEY_WINDOW;
    }
    return PIECE_KEY_NONE;
}
