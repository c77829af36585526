// Start-up's hints on Linux: the X display named by DISPLAY, and ALSA, the one output that
// Debian's library has.
#include "platform/hints.h"

#include <allegro.h>
#include <cstdlib>

std::string display_start_hint()
{
    const char *display = std::getenv("DISPLAY");
    if (!display)
        return "no X display could be opened: DISPLAY is unset";
    return "no X display could be opened at DISPLAY=" + std::string(display);
}

std::string no_sound_output_reason(const std::string &said)
{
    const std::string device = get_config_string("sound", "alsa_device", "default");
    return "no sound output: the library's ALSA driver could not open ALSA's device \"" + device +
           "\"" + said +
           "; as Debian sets ALSA up, that is PulseAudio where a PulseAudio server runs, else the "
           "first sound card";
}
