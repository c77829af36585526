// The piece's own sound driver for the library's mixer, where the build has one.
#pragma once

// Called once by start-up on the main thread, after allegro_init and before install_sound: puts
// the piece's own driver first in the library's autodetection. On Linux that is an ALSA driver
// that comes back after a stall of the sound within a period or two, and, when the device fails
// for good (the sound server ended), says so in one line on standard error, keeps the tune
// going, tries the device again every second and says so in one line when it is back; the
// library's own ALSA driver stays behind it. Elsewhere it does nothing.
void offer_recovering_sound_driver();

// Called by the module player on the main thread once its stream plays: refill is then called
// before each period the piece's own driver mixes (on the driver's own thread; in the browser on
// the page's one thread, before each block the web driver mixes), so that the stream's next half
// is filled before the mixer can reach it, however far the driver catches up at once after a
// stall. True when the driver that plays is the piece's own on Linux, which then needs no other
// refill; false where the library's driver plays, where the build has no driver of its own, and
// in the browser, where the library's timer refills as well. Called with null by the player's
// clean-up, before the stream goes.
bool refill_before_mixing(void (*refill)());
