// Builds without a sound driver of the piece's own use the library's drivers alone.
#include "music/sound_driver.h"

void offer_recovering_sound_driver() {}

bool refill_before_mixing(void (*)())
{
    return false;
}
