// Start-up's hints on Windows, where the library tries DirectSound, then waveOut.
#include "platform/hints.h"

std::string display_start_hint()
{
    return "the library could not start";
}

std::string no_sound_output_reason(const std::string &said)
{
    return "no sound output: neither DirectSound nor waveOut could open a device" + said;
}
