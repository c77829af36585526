// Where the sound library talks through no ALSA (Windows, the browser) there are no messages to
// keep.
#include "platform/sound_messages.h"

void quieten_sound_library() {}

std::string sound_library_said()
{
    return "";
}
