// The scene's random stream: a linear congruential recurrence with 15-bit results, one state per
// thread, so that no library thread can disturb the sequence the main thread deals.
#include "scene/random_stream.h"

#include <cstdint>

enum : std::uint32_t { STREAM_START = 1, MULTIPLIER = 214013, INCREMENT = 2531011 };

static thread_local std::uint32_t stream_state = STREAM_START;

int scene_rand()
{
    stream_state = stream_state * MULTIPLIER + INCREMENT;
    return static_cast<int>((stream_state >> 16) & 0x7FFF);
}

void reset_scene_rand()
{
    stream_state = STREAM_START;
}
