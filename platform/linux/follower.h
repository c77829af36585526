// Following the X desktop while the piece plays: a thread of its own, on a connection of its
// own, that hears of changes of the screen, of its monitors and of the window manager.
#pragma once

#include "platform/desktop.h"

#include <X11/Xlib.h>

// Called by find_desktop on the main thread, before the screen is set: opens the follower's
// connection (the first time), which from then on notes RandR's notices and the screen's changes,
// and reads the desktop's layout on it: under a window manager the primary monitor at its
// corner, else the whole screen. False when no connection can be opened.
bool find_desktop_layout(int depth, desktop_layout &desktop);

// Called by the desktop code on the main thread once the desktop's screen is open, with the
// layout it was opened at and the piece's window: starts the thread (once), which reads the
// layout again after each burst of notices and keeps any that differs from the last one. For a
// few seconds after each such layout (and after the start) it also watches where the window is
// shown, and keeps the same layout once more when the window stays off its monitor.
void start_following(const desktop_layout &opened, Window window);

// Called by desktop_changed on the main thread, once a pass: true, with the layout, when the
// thread has read one that differs from the last one taken (or the one opened). Never waits for
// the thread: a layout being written is taken on a later pass.
bool take_followed_layout(desktop_layout &desktop);
