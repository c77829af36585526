// Following the X desktop while the piece plays: a thread of its own, on a connection of its
// own, that hears of changes of the screen, of its monitors, of the window manager and of the
// piece's own window.
#pragma once

#include "platform/desktop.h"

#include <X11/Xlib.h>

// What the follower reads after each burst of notices: the desktop's layout, the screen's size,
// and the piece's top-level window: its place and size on the screen (its inside, without the
// manager's frame), whether it is shown, full screen by the manager's word (_NET_WM_STATE) and
// has the focus.
struct followed_desktop {
    desktop_layout layout;
    int screen_width, screen_height;
    monitor_area window;
    bool shown, full_screen, focused;
};

// Called by find_desktop on the main thread, before the screen is set: opens the follower's
// connection (the first time), which from then on notes RandR's notices and the screen's changes,
// and reads the desktop's layout on it: under a window manager the primary monitor at its
// corner, else the whole screen. False when no connection can be opened.
bool find_desktop_layout(int depth, desktop_layout &desktop);

// Called by the desktop code on the main thread whenever a screen is open, with the piece's
// window, which is the same one for the whole run: starts the thread the first time. The thread
// reads the desktop and the window again after each burst of notices and keeps any reading that
// differs from the last one; called again, it has the thread read them at once and keep that
// reading whatever the last one was.
void start_following(Window window);

// Called by desktop_changed on the main thread, once a pass: true, with the reading, when the
// thread has kept one that the loop has not taken yet. Never waits for the thread: a reading
// being written is taken on a later pass.
bool take_followed(followed_desktop &followed);
