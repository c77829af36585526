// Offline rendering of a module tune into 16-bit stereo frames, apart from any sound device.
#pragma once

#include <cstddef>
#include <cstdint>

// Frames a second of everything rendered here, and the ranges the player accepts.
const int mod_sample_rate = 44100;
const int mod_max_channels = 32;
const int mod_max_volume = 255;

// A module opened for rendering, with its play position; used by one thread at a time.
struct mod_render;

// Called on the main thread by load_mod and by tests: opens the module in data, whose type is
// recognised from the bytes alone. Null when they are not a module libopenmpt can play. Nothing
// is logged and nothing is thrown. The bytes are copied; data may go afterwards. The module's
// songs are not scanned for their lengths here (a long order list can take seconds), so opening
// costs about as much as reading the file; only mod_render_seconds scans.
mod_render *open_mod_render(const void *data, std::size_t size);

// Called on the main thread (the player's exit-time clean-up, tests); render may be null.
void close_mod_render(mod_render *render);

// Called on the main thread by play_mod and tests while no other thread renders: rewinds to the
// start, sounds only channels 0 to channels-1 (the rest are muted) and, with loop set, makes the
// end resume at the module's restart position instead of ending the tune.
void start_mod_render(mod_render *render, int channels, bool loop);

// Called by the thread that owns render (the player's timer callback, tests): fills count stereo
// frames (2 * count values, left first) of signed samples scaled by volume (0 silent to 255 as
// rendered). Once the tune has ended the rest is silence. Returns how many frames came from the
// tune. No allocation, no waiting.
std::size_t render_mod_frames(mod_render *render, std::int16_t *frames, std::size_t count,
                              int volume);

// Called like render_mod_frames by the refill callback: the same frames as the unsigned 16-bit
// samples the library's audio streams take (signed ^ 0x8000). They are rendered whole into
// scratch (2 * count values, the caller's own) and only then converted into frames in one short
// pass, so that frames, which may be a buffer the mixer is reading, never holds a half-made
// fragment: a late refill repeats or cuts old sound, never plays raw signed or unfilled samples.
// A null render gives silence.
void render_mod_stream_frames(mod_render *render, std::int16_t *scratch, std::uint16_t *frames,
                              std::size_t count, int volume);

// Called by the owning thread (the recorder, tests): the seconds of one play through the orders
// from the start to the end, as the module's own speed and tempo give them; 0 for a null render.
// This scans the song, which takes seconds on some modules: only the recorder's default length
// asks for it.
double mod_render_seconds(mod_render *render);
