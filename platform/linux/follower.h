// Following the X desktop while the piece plays: a thread of its own, on a connection of its
// own, that hears of changes of the screen, of its monitors and of the piece's window.
#pragma once

#include "platform/desktop.h"

#include <X11/Xlib.h>

// Called by the desktop code on the main thread when the desktop's screen is first opened, with
// the layout it was opened at and the window the window manager manages. From then on RandR's
// notices of a new screen size, new monitors or a new primary, and the window being moved or
// resized (by its manager, say), make the thread read the layout again. False when no second
// connection could be opened; the piece then stays as it started.
bool start_following(const desktop_layout &opened, Window window);

// Called by desktop_changed on the main thread, once a pass: true, with the layout, when the
// thread has read one that differs from the last one taken (or the one opened). Never waits for
// the thread: a layout being written is taken on a later pass.
bool take_followed_layout(desktop_layout &desktop);
