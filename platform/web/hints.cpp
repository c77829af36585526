// Start-up's hints in the browser, where the page hands the piece its canvas and its audio output.
#include "platform/hints.h"

std::string display_start_hint()
{
    return "the page gave the library no canvas to draw on";
}

std::string no_sound_output_reason(const std::string &said)
{
    return "no sound output: the browser gave the page no running audio output" + said;
}
