// What start-up's reasons say of the platform: the display it was given and the sound outputs
// the library tried, in the words that fit where the piece runs.
#pragma once

#include <string>

// Called by start-up on the main thread when allegro_init failed and the library left no reason
// of its own: what the platform can tell about the display (on X, the value of DISPLAY).
std::string display_start_hint();

// Called by start-up on the main thread when no sound driver found an output, with what the
// sound library said meanwhile in parentheses (or ""): which outputs were tried and what to check.
std::string no_sound_output_reason(const std::string &said);
