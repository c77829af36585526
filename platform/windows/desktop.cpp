// The desktop on Windows: the primary monitor in true pixels, and the library's DirectDraw window
// made borderless and laid over it at the display's own depth, no display mode switched.
#include "platform/desktop.h"

#include "platform/windows/desktop_messages.h"
#include "platform/windows/window_conventions.h"

#include <allegro.h>
#include <winalleg.h>

#include <atomic>

// Set by the window thread when the display's size, depth or scaling changed; read and cleared by
// the main loop.
static std::atomic<bool> display_changed;

void note_desktop_message(unsigned int message)
{
    if (message == WM_DISPLAYCHANGE || message == WM_DPICHANGED)
        display_changed = true;
}

// The primary monitor, which Windows always puts at the desktop's origin; the manifest makes the
// process aware of each monitor's scaling, so these are the monitor's own pixels.
static bool primary_monitor(RECT &area)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfo(MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY), &info))
        return false;
    area = info.rcMonitor;
    return true;
}

// Below 15 bits the library would convert every update; 16 converts once, in the present.
static int screen_depth()
{
    return desktop_color_depth() >= 15 ? desktop_color_depth() : 16;
}

bool find_desktop(desktop_layout &desktop, std::string &reason)
{
    RECT area;
    if (!primary_monitor(area)) {
        reason = "the primary monitor is unknown";
        return false;
    }
    desktop.width = area.right - area.left;
    desktop.height = area.bottom - area.top;
    desktop.depth = screen_depth();
    // The window covers the primary monitor alone, at the desktop's origin; the picture is
    // centred on all of it.
    desktop.monitor = {0, 0, desktop.width, desktop.height};
    desktop.x = desktop.y = 0;
    return true;
}

bool open_desktop_screen(const desktop_layout &desktop, std::string &reason)
{
    HWND window = win_get_window();
    // The library's driver puts its caption back when it shuts down, and sizes the window from
    // the style it finds, so a screen set before goes first and the border comes off after.
    if (gfx_driver)
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    const LONG_PTR framed = GetWindowLongPtr(window, GWL_STYLE);
    // A system menu without a caption draws nothing, but keeps the close command that the
    // taskbar sends (and that Wine sends for a window manager's close button).
    SetWindowLongPtr(window, GWL_STYLE, WS_POPUP | WS_SYSMENU | WS_VISIBLE);
    set_color_depth(desktop.depth);
    if (set_gfx_mode(GFX_DIRECTX_WIN, desktop.width, desktop.height, 0, 0) != 0) {
        reason = std::to_string(desktop.width) + "x" + std::to_string(desktop.height) + " at " +
                 std::to_string(desktop.depth) + " bits in a window: " + allegro_error;
        SetWindowLongPtr(window, GWL_STYLE, framed);
        return false;
    }
    // The library centres the window on the work area, which leaves out the taskbar.
    SetWindowPos(window, HWND_TOP, 0, 0, desktop.width, desktop.height,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
    answer_resting_pointer();
    // The driver's default pauses the piece, sound and all, whenever another window is active.
    set_display_switch_mode(SWITCH_BACKGROUND);
    return true;
}

bool desktop_changed(desktop_layout &desktop)
{
    if (!display_changed.exchange(false))
        return false;
    std::string reason;
    if (!find_desktop(desktop, reason))
        return false;
    // A new scaling alone leaves the monitor's pixels as they were, and the picture with them; so
    // does a mode the piece set and left itself.
    return desktop.width != SCREEN_W || desktop.height != SCREEN_H;
}
