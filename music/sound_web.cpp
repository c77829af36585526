// The browser build's sound: the library's web driver mixes in the page's one thread, and the
// module player's refill runs there before each block it mixes.
#include "music/sound_driver.h"

#include <allegro.h>

void offer_recovering_sound_driver() {}

void refill_before_mixing(void (*refill)())
{
    web_refill_before_mixing(refill);
}
