// Following the X desktop while the piece plays: a thread of its own, on a connection of its
// own, that hears of changes of the screen, of its monitors and of the window manager.
#pragma once

#include "platform/desktop.h"

// Called by find_desktop on the main thread, before the screen is set: opens the follower's
// connection (the first time), which from then on notes RandR's notices and the screen's changes,
// and reads the desktop's layout on it: under a window manager the primary monitor at its
// corner, else the whole screen. False when no connection can be opened.
bool find_desktop_layout(int depth, desktop_layout &desktop);

// Called by the desktop code on the main thread once the desktop's screen is open, with the
// layout it was opened at: starts the thread (once), which reads the layout again after each
// burst of notices and keeps any that differs from the last one.
void start_following(const desktop_layout &opened);

// Called by desktop_changed on the main thread, once a pass: true, with the layout, when the
// thread has read one that differs from the last one taken (or the one opened). Never waits for
// the thread: a layout being written is taken on a later pass.
bool take_followed_layout(desktop_layout &desktop);
