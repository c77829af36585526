// The module player: plays a module tune through the library's digital sound.
#pragma once

struct mod_tune;

// Called once by start-up on the main thread after install_sound: prepares the player to sound
// that many channels. Returns a negative value when it cannot. Registers the player's exit-time
// clean-up (which stops the tune) with atexit.
int install_mod(int channels);

// Called on the main thread: reads the whole file and recognises the module type from its
// contents. Returns null for anything that cannot be played as a module.
mod_tune *load_mod(const char *path);

// Called on the main thread, before or during play: 0 (silent) to 255 (full level).
void set_mod_volume(int volume);

// Called on the main thread: plays the tune from its start, refilled on the library's timer
// thread; with loop set, the end resumes at the module's restart position.
void play_mod(mod_tune *tune, int loop);
