// Small fixture modules for the music tests, built in code with the project's XM writer.
#pragma once

#include "tests/support/test_support.h"
#include "tools/xm/xm_writer.h"

#include <cstdint>
#include <string>
#include <vector>

// A sine tone instrument whose looped sample sounds for as long as a note is held.
xm_instrument tone_instrument();

// A tune of 16-row patterns played in the order given, each starting a C-4 tone at row 0 on the
// channels it lists (or releasing them there); the restart position as given.
struct fixture_pattern {
    std::vector<int> note_channels; // channels that start a note at row 0
    bool release = false;           // key off on those channels at row 0 instead
};
xm_module tone_tune(int channels, const std::vector<fixture_pattern> &patterns,
                    int restart_position = 0);

// A song of 65000 one-row orders, a tone and a jump back to order 0 by turns: libopenmpt finds
// each pair after the first a sub-song of its own, each time searching the order list from its
// start again, which takes seconds when it scans the songs; playing it costs nothing.
xm_module slow_scan_tune();

// A 4-channel ProTracker module ("M.K."), one pattern with a note on channel 0 at row 0.
std::vector<std::uint8_t> protracker_bytes();
