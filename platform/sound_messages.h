// The sound library's own messages while the sound starts: kept off standard error, and kept for
// start-up's reason.
#pragma once

#include <string>

// Called once by start-up on the main thread, right before install_sound: from then on ALSA's
// library messages (file, line and function, for its developers) are not printed but kept, so
// that start-up's line and reason are the last and clearest things on the terminal. They stay
// off for the run, as a running piece has no one to tell them to. On Windows and in the browser,
// where there is no ALSA, it does nothing.
void quieten_sound_library();

// Called by start-up on the main thread when install_sound failed: the first and the last of
// the messages kept since quieten_sound_library, joined by "; ", or "" when there were none.
std::string sound_library_said();
