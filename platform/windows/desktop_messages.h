// What the desktop code hears from the library's window: the messages that say the display
// changed under it.
#pragma once

// Called by the window's message hook (display_loss.cpp) on the library's window thread, for
// every message before the library handles it: a change of the display's size, depth or scaling
// is kept for desktop_changed to find on the main thread.
// The message's number is a UINT, named here without windows.h, which must follow the library's
// own headers.
void note_desktop_message(unsigned int message);
