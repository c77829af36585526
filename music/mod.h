// The module player: plays a module tune through the library's digital sound.
#pragma once

#include <cstddef>

struct mod_tune;

// The largest file load_mod reads; no sane module comes near it.
const std::size_t mod_max_file_bytes = 32u << 20;

// Called once by start-up on the main thread after install_sound: prepares the player to sound
// that many channels (1 to 32) and starts an audio stream that carries silence until play_mod.
// Returns a negative value when it cannot: no digital sound driver installed, a channel count
// out of range, no stream. Registers the player's exit-time clean-up (which stops the tune)
// with atexit, once. Called again, it only changes the channel count for the next play_mod.
int install_mod(int channels);

// Called on the main thread: reads the whole file and recognises the module type from its
// contents. Returns null for anything that cannot be played as a module: a missing, unreadable,
// empty or non-regular file, one over mod_max_file_bytes, or bytes that are no module. Never
// throws. The tune lives until the process ends; the one playing then is freed by the exit-time
// clean-up.
mod_tune *load_mod(const char *path);

// Called on the main thread, before or during play: 0 (silent) to 255 (full level); values out
// of range are clamped. Heard within the stream's latency.
void set_mod_volume(int volume);

// Called on the main thread after install_mod (before it, nothing happens): plays the tune from
// its start, refilled on the library's timer thread; with loop set, the end resumes at the
// module's restart position, without it the tune stops there and silence follows. A null tune
// stops the music.
void play_mod(mod_tune *tune, int loop);
