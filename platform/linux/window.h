// The piece's top-level window on X as the window manager sees it: its names, its process, its
// icon and its wish for full screen.
#pragma once

#include "platform/monitor.h"

#include <X11/Xlib.h>

// Called by the desktop code on the main thread, with the library's lock held, before the
// library maps the window: WM_CLASS "zib", the name "zib", _NET_WM_PID with WM_CLIENT_MACHINE,
// the icon, and _NET_WM_STATE asking for full screen when full_screen is set (or nothing, for a
// plain window). A window manager reads these as it takes the window on.
void describe_window(Display *display, Window window, bool full_screen);

// Called by the desktop code on the main thread (with the library's lock held, in a refusable
// stretch) and by the desktop's follower on its own: true when an EWMH window manager runs
// (_NET_SUPPORTING_WM_CHECK names a window that names itself). A manager that died leaves a check
// window that is gone, which the server refuses to be asked about.
bool window_manager_running(Display *display);

// Called by the desktop code on the main thread, in a refusable stretch, after the library
// unmapped the window: waits (up to half a second) until the window
// manager has let the window go, back on the root window with WM_STATE gone or withdrawn, so
// that the window
// can be placed anew before it is mapped again.
void wait_until_withdrawn(Display *display, Window window);

// Called by the desktop code on the main thread, with the library's lock held, once the library
// has mapped the window, in place of the library's own size hints (which fix the window at the
// screen's size): the window is meant to be at place, and a window manager may make it any size
// from the canvas's up to max_width x max_height, the library's screen.
void hint_window_place(Display *display, Window window, const monitor_area &place, int max_width,
                       int max_height);

// Called by the desktop code on the main thread, with the library's lock held, once the window
// is mapped under a window manager: asks it for full screen, or for none. Asked again after each
// mapping, since a manager may drop the wish of a window that was withdrawn and mapped anew (as a
// change of the screen's size does).
void ask_for_full_screen(Display *display, Window window, bool full_screen);

// Called by the desktop code on the main thread, with the library's lock held, under a window
// manager: asks it to show the window full screen on the monitor of that Xinerama index
// (_NET_WM_FULLSCREEN_MONITORS), which managers that know it follow whatever the window's place.
void ask_for_monitor(Display *display, Window window, int index);
