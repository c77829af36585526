// The desktop on X: an ordinary top-level window that asks the window manager for full screen on
// the primary monitor, or without a manager covers the whole screen; the library's full-screen
// driver, which grabs and switches modes, is not used.
#include "platform/desktop.h"

#include "platform/linux/follower.h"
#include "platform/linux/refusable.h"
#include "platform/linux/window.h"

#include <algorithm>
#include <allegro.h>
#include <cstdlib>
#include <time.h>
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

// Where the window goes on the X screen: full screen, the primary monitor under a manager (which
// covers it) and the whole screen without one (black beyond the primary monitor); else the
// window's size centred on the primary monitor.
static monitor_area window_place(const shown_screen &shown, const desktop_layout &desktop)
{
    const monitor_area primary = desktop.monitor;
    if (!shown.windowed)
        return desktop.managed ? primary : monitor_area{0, 0, desktop.width, desktop.height};
    return {primary.x + (primary.width - shown.window_width) / 2,
            primary.y + (primary.height - shown.window_height) / 2, shown.window_width,
            shown.window_height};
}

// The window put where the layout and the wish for full screen say, without mapping it anew:
// under a manager by asking it (full screen on the primary monitor by its number, the window's
// place in its hints), without one by moving it. Called with the library's lock held.
static void put_window(Display *display, Window window, const shown_screen &shown,
                       const desktop_layout &desktop)
{
    const monitor_area place = window_place(shown, desktop);
    if (!desktop.managed) {
        XMoveResizeWindow(display, window, place.x, place.y, place.width, place.height);
        return;
    }
    hint_window_place(display, window, place, shown.width, shown.height);
    if (shown.windowed) {
        ask_for_full_screen(display, window, false);
        XMoveResizeWindow(display, window, place.x, place.y, place.width, place.height);
        return;
    }
    if (desktop.monitor_index >= 0)
        ask_for_monitor(display, window, desktop.monitor_index);
    ask_for_full_screen(display, window, true);
}

// The library's window with a screen of width x height, put at place (full screen or not) on
// the monitor of that index, described to the window manager before the library maps it. A
// screen open before is shut first and, under a manager, let go by it, so that the window is
// placed anew. Every request of the way may be refused; a refused way is shut again, so that the
// next one starts from no screen. False with the reason.
static bool open_window(int width, int height, const monitor_area &place, bool full_screen,
                        int monitor_index, std::string &reason)
{
    Display *display = _xwin.display;
    const Window window = _xwin.wm_window;
    if (gfx_driver)
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    XLOCK();
    begin_refusable(display);
    // The library only unmaps the window; ICCCM's withdrawal also tells the manager, which some
    // (fluxbox) wait for before they let the window go.
    XWithdrawWindow(display, window, DefaultScreen(display));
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
    XMoveWindow(display, window, place.x, place.y);
    if (refusals_forced())
        XMapWindow(display, None);
    XUNLOCK();
    const bool set = set_gfx_mode(GFX_XWINDOWS, width, height, 0, 0) == 0;
    if (!set)
        reason = allegro_error;
    XLOCK();
    if (set) {
        const bool managed = window_manager_running(display);
        if (managed) {
            hint_window_place(display, window, place, width, height);
            if (full_screen && monitor_index >= 0)
                ask_for_monitor(display, window, monitor_index);
            ask_for_full_screen(display, window, full_screen);
        }
        if (place.width != width || place.height != height)
            XMoveResizeWindow(display, window, place.x, place.y, place.width, place.height);
        // Under a manager the window gets the keyboard by its leave; without one, nobody else
        // gives it.
        if (!managed)
            XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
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
    const int depth = screen_depth();
    if (find_desktop_layout(depth, desktop))
        return true;
    desktop.depth = depth;
    desktop.managed = false;
    desktop.monitor_index = -1;
    if (get_desktop_resolution(&desktop.width, &desktop.height) != 0) {
        reason = "the desktop's size is unknown";
        return false;
    }
    if (!find_primary_monitor(desktop.monitor))
        desktop.monitor = {0, 0, desktop.width, desktop.height};
    return true;
}

bool open_desktop_screen(shown_screen &shown, const desktop_layout &desktop, std::string &reason)
{
    shown.desktop = false;
    set_color_depth(desktop.depth);
    const monitor_area place = window_place(shown, desktop);
    if (!open_window(desktop.width, desktop.height, place, !shown.windowed, desktop.monitor_index,
                     reason)) {
        reason = std::to_string(desktop.width) + "x" + std::to_string(desktop.height) + " at " +
                 std::to_string(desktop.depth) + " bits: " + reason;
        return false;
    }
    shown.layout = desktop;
    shown.width = desktop.width;
    shown.height = desktop.height;
    // Until the follower reads where the window went, it is taken to be where it was put.
    shown.area = picture_area(place, desktop.width, desktop.height, desktop.monitor,
                              place.x + place.width, place.y + place.height);
    shown.desktop = true;
    shown.asked_again = shown.placed = false;
    shown.place_after_ms = 0;
    start_following(_xwin.wm_window);
    return true;
}

// In a window the screen has the display's own depth, like the desktop's screen: the library
// then converts nothing per frame, and the colours are those of the desktop's screen. It is
// followed too, for the desktop to take over once it can hold the picture.
bool open_screen_of_old(shown_screen &shown, std::string &reason)
{
    shown.desktop = false;
    const int depth = screen_depth();
    set_color_depth(depth);
    const monitor_area old = {0, 0, OLD_SCREEN_WIDTH, OLD_SCREEN_HEIGHT};
    if (!open_window(old.width, old.height, old, false, -1, reason)) {
        reason = "640x480 at " + std::to_string(depth) + " bits in a window: " + reason;
        return false;
    }
    shown.width = old.width;
    shown.height = old.height;
    shown.area = old;
    start_following(_xwin.wm_window);
    return true;
}

static bool same_area(const monitor_area &a, const monitor_area &b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

static bool same_layout(const desktop_layout &a, const desktop_layout &b)
{
    return a.width == b.width && a.height == b.height && a.depth == b.depth &&
           same_area(a.monitor, b.monitor) && a.managed == b.managed &&
           a.monitor_index == b.monitor_index;
}

static long long now_ms()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// How long a full-screen window must stay elsewhere than on the primary monitor before it is put
// there: a manager lays the window out in steps after a change (xfwm4 leaves it at its old place
// for a moment), and asked in between it gives a window of the least size.
static const int settle_ms = 150;

// Full screen kept where the manager lets it be: asked for again once when it was taken away
// while the piece has the focus (as i3 does when another window took it), and a full-screen
// window that the manager showed elsewhere than the primary monitor put onto it once for each
// layout,
// by leaving full screen there and asking for it again on the primary. Called with the library's
// lock held.
static void keep_full_screen(Display *display, Window window, shown_screen &shown,
                             const followed_desktop &now)
{
    if (now.full_screen) {
        shown.asked_again = false;
    } else if (now.focused && !shown.asked_again) {
        shown.asked_again = true;
        ask_for_full_screen(display, window, true);
    }
    const monitor_area primary = shown.layout.monitor;
    if (shown.placed)
        return;
    // A manager may leave the window where it was when the screen shrank (icewm, beyond the
    // smaller screen's edge), as well as on a monitor that is not primary.
    if (now.full_screen && !same_area(now.window, primary))
        shown.place_after_ms = now_ms() + settle_ms;
    else
        shown.place_after_ms = 0;
}

// The window put onto the primary monitor once it has stayed off it for a while: out of full
// screen and moved there first, at the size of a window (fluxbox, given the monitor's whole size,
// framed the window past the monitor and kept it a title bar low once full screen), and full
// screen asked for again a moment later (xfwm4, asked for both at once, leaves the window full
// screen in name at its least size). Called with the library's lock held.
static void place_on_primary(Display *display, Window window, shown_screen &shown)
{
    const monitor_area primary = shown.layout.monitor;
    if (!shown.placed) {
        shown.placed = true;
        shown.place_after_ms = now_ms() + settle_ms;
        ask_for_full_screen(display, window, false);
        const int width = std::min(shown.window_width, primary.width);
        const int height = std::min(shown.window_height, primary.height);
        XMoveResizeWindow(display, window, primary.x + (primary.width - width) / 2,
                          primary.y + (primary.height - height) / 2, width, height);
        return;
    }
    shown.place_after_ms = 0;
    if (shown.layout.monitor_index >= 0)
        ask_for_monitor(display, window, shown.layout.monitor_index);
    ask_for_full_screen(display, window, true);
}

desktop_change desktop_changed(shown_screen &shown, desktop_layout &desktop)
{
    Display *display = _xwin.display;
    const Window window = _xwin.wm_window;
    if (shown.place_after_ms && now_ms() >= shown.place_after_ms) {
        XLOCK();
        place_on_primary(display, window, shown);
        XFlush(display);
        XUNLOCK();
    }
    followed_desktop now;
    if (!take_followed(now))
        return DESKTOP_SAME;
    if (!same_layout(now.layout, shown.layout)) {
        // The library's screen holds what fits into it; a desktop that grew past it, a new depth,
        // a manager come or gone, and the screen of old want a screen of their own.
        if (!shown.desktop || now.layout.width > shown.width || now.layout.height > shown.height ||
            now.layout.depth != shown.layout.depth || now.layout.managed != shown.layout.managed) {
            desktop = now.layout;
            return DESKTOP_NEW_SCREEN;
        }
        shown.layout = now.layout;
        shown.asked_again = shown.placed = false;
        // A manager lays a full-screen window out again itself, and is asked only where it
        // leaves it off the primary monitor (below). The monitors it was asked for are told
        // again by their new number: one that follows them (mutter) moves the window at once.
        XLOCK();
        if (!shown.layout.managed || shown.windowed)
            put_window(display, window, shown, shown.layout);
        else if (shown.layout.monitor_index >= 0)
            ask_for_monitor(display, window, shown.layout.monitor_index);
        XFlush(display);
        XUNLOCK();
    }
    if (!shown.desktop || !now.shown)
        return DESKTOP_SAME;
    if (shown.layout.managed && !shown.windowed) {
        XLOCK();
        keep_full_screen(display, window, shown, now);
        XFlush(display);
        XUNLOCK();
    }
    const monitor_area area =
        picture_area(now.window, shown.width, shown.height, shown.layout.monitor, now.screen_width,
                     now.screen_height);
    if (area.width == 0 || same_area(area, shown.area))
        return DESKTOP_SAME;
    shown.area = area;
    return DESKTOP_NEW_AREA;
}

void show_windowed(shown_screen &shown)
{
    if (!shown.desktop)
        return;
    shown.asked_again = shown.placed = false;
    XLOCK();
    put_window(_xwin.display, _xwin.wm_window, shown, shown.layout);
    XFlush(_xwin.display);
    XUNLOCK();
}
