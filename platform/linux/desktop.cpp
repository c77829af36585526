// The desktop on X: an ordinary top-level window that asks the window manager for full screen on
// the primary monitor, or without a manager covers the whole screen; the library's full-screen
// driver, which grabs and switches modes, is not used.
#include "platform/desktop.h"

#include "platform/linux/follower.h"
#include "platform/linux/refusable.h"
#include "platform/linux/window.h"

#include <allegro.h>
#include <cstdlib>
#include <xalleg.h>

// The library's own icon for its windows (its logo, as an XPM), which it puts into WM_HINTS each
// time it sets the window's defaults; its headers leave it undeclared.
extern "C" void *allegro_icon;

// Set by the tests of the fallbacks: every window is refused by the server, as if it could not
// give one, through a request that it refuses for certain.
static bool refusals_forced()
{
    const char *forced = std::getenv("ZIB_REFUSE_SCREENS");
    return forced && *forced;
}

// The library's window at width x height with its corner at x, y, described to the window
// manager before the library maps it, full screen or plain. A screen open before is shut first
// and, under a manager, let go by it, so that the window is placed anew. Every request of the way
// may be refused; a refused way is shut again, so that the next one starts from no screen. False
// with the reason.
static bool open_window(int width, int height, int x, int y, bool full_screen, std::string &reason)
{
    Display *display = _xwin.display;
    const Window window = _xwin.wm_window;
    if (gfx_driver)
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    XLOCK();
    begin_refusable(display);
    XUNLOCK();
    // Without the library's lock: its own thread, which feeds the sound device too, waits for
    // that lock, and a window manager may take a while to let the window go. Xlib's own locking
    // keeps the connection whole.
    wait_until_withdrawn(display, window);
    XLOCK();
    // The library sets its defaults again whenever it shuts a screen: the piece's names, and no
    // logo of the library's beside the piece's icon.
    xwin_set_window_name("zib", "zib");
    set_window_title("zib");
    allegro_icon = nullptr;
    (*_xwin_window_defaultor)();
    describe_window(display, window, full_screen);
    XMoveWindow(display, window, x, y);
    if (refusals_forced())
        XMapWindow(display, None);
    XUNLOCK();
    const bool set = set_gfx_mode(GFX_XWINDOWS, width, height, 0, 0) == 0;
    if (!set)
        reason = allegro_error;
    XLOCK();
    if (set) {
        // Under a manager the window is full screen by its leave; without one, nobody else
        // gives it the keyboard.
        if (window_manager_running(display)) {
            if (full_screen)
                ask_for_full_screen(display, window);
        } else {
            XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
        }
    }
    std::string refusal;
    const bool accepted = end_refusable(display, refusal);
    XUNLOCK();
    if (set && !accepted) {
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
        reason = refusal;
    }
    return set && accepted;
}

// The layout from the follower's connection; where that cannot be opened, the whole desktop as
// the library knows it, with the primary monitor asked on a connection of its own.
bool find_desktop(desktop_layout &desktop, std::string &reason)
{
    const int depth = desktop_color_depth() >= 15 ? desktop_color_depth() : 16;
    if (find_desktop_layout(depth, desktop))
        return true;
    desktop.depth = depth;
    desktop.x = desktop.y = 0;
    if (get_desktop_resolution(&desktop.width, &desktop.height) != 0) {
        reason = "the desktop's size is unknown";
        return false;
    }
    if (!find_primary_monitor(desktop.monitor))
        desktop.monitor = {0, 0, desktop.width, desktop.height};
    return true;
}

// Whether the screen open is the desktop's, which follows the desktop; the 640x480 window
// stays as it is. Main thread only.
static bool desktop_open = false;

bool open_desktop_screen(const desktop_layout &desktop, std::string &reason)
{
    desktop_open = false;
    set_color_depth(desktop.depth);
    if (!open_window(desktop.width, desktop.height, desktop.x, desktop.y, true, reason)) {
        reason = std::to_string(desktop.width) + "x" + std::to_string(desktop.height) + " at " +
                 std::to_string(desktop.depth) + " bits: " + reason;
        return false;
    }
    start_following(desktop, _xwin.wm_window);
    desktop_open = true;
    return true;
}

// In a window the screen has the display's own depth, like the desktop's screen: the library
// then converts nothing per frame, and the colours are those of the desktop's screen.
bool open_screen_of_old(std::string &reason)
{
    desktop_open = false;
    const int depth = desktop_color_depth() >= 15 ? desktop_color_depth() : 16;
    set_color_depth(depth);
    if (open_window(640, 480, 0, 0, false, reason))
        return true;
    reason = "640x480 at " + std::to_string(depth) + " bits in a window: " + reason;
    return false;
}

bool desktop_changed(desktop_layout &desktop)
{
    return desktop_open && take_followed_layout(desktop);
}
