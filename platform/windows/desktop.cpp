// The desktop on Windows: the primary monitor in true pixels, and the library's DirectDraw window
// made borderless and laid over it at the display's own depth, no display mode switched.
#include "platform/desktop.h"

#include "platform/windows/desktop_messages.h"
#include "platform/windows/window_conventions.h"

#include <allegro.h>
#include <winalleg.h>

#include <algorithm>
#include <atomic>

// Set by the window thread when the display's size, depth or scaling changed, or the window's
// size; read and cleared by the main loop.
static std::atomic<bool> display_changed, window_sized;

void note_desktop_message(unsigned int message)
{
    if (message == WM_DISPLAYCHANGE || message == WM_DPICHANGED)
        display_changed = true;
    if (message == WM_SIZE)
        window_sized = true;
}

// Full screen is a borderless window over the primary monitor; a system menu without a caption
// draws nothing, but keeps the close command that the taskbar sends (and that Wine sends for a
// window manager's close button). A window has the usual frame, and can be resized.
static const LONG_PTR full_screen_style = WS_POPUP | WS_SYSMENU | WS_VISIBLE;
static const LONG_PTR window_style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;

// The library's window full screen over the primary monitor, or framed round a client area of
// the window's size centred on it.
static void put_window(const shown_screen &shown)
{
    HWND window = win_get_window();
    if (!shown.windowed) {
        SetWindowLongPtr(window, GWL_STYLE, full_screen_style);
        SetWindowPos(window, HWND_TOP, 0, 0, shown.layout.width, shown.layout.height,
                     SWP_FRAMECHANGED | SWP_SHOWWINDOW);
        return;
    }
    RECT frame = {0, 0, shown.window_width, shown.window_height};
    AdjustWindowRect(&frame, static_cast<DWORD>(window_style), FALSE);
    const int width = frame.right - frame.left, height = frame.bottom - frame.top;
    SetWindowLongPtr(window, GWL_STYLE, window_style);
    SetWindowPos(window, HWND_NOTOPMOST, (shown.layout.width - width) / 2,
                 (shown.layout.height - height) / 2, width, height,
                 SWP_FRAMECHANGED | SWP_SHOWWINDOW);
}

// The window's client area as far as the library's screen reaches into it.
static monitor_area client_area(const shown_screen &shown)
{
    RECT client;
    if (!GetClientRect(win_get_window(), &client))
        return shown.area;
    return {0, 0, std::min<int>(client.right, shown.width),
            std::min<int>(client.bottom, shown.height)};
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
    desktop.managed = false;
    desktop.monitor_index = -1;
    return true;
}

bool open_desktop_screen(shown_screen &shown, const desktop_layout &desktop, std::string &reason)
{
    shown.desktop = false;
    HWND window = win_get_window();
    // The library's driver puts its caption back when it shuts down, and sizes the window from
    // the style it finds, so a screen set before goes first and the border comes off after.
    if (gfx_driver)
        set_gfx_mode(GFX_TEXT, 0, 0, 0, 0);
    const LONG_PTR framed = GetWindowLongPtr(window, GWL_STYLE);
    SetWindowLongPtr(window, GWL_STYLE, full_screen_style);
    set_color_depth(desktop.depth);
    if (set_gfx_mode(GFX_DIRECTX_WIN, desktop.width, desktop.height, 0, 0) != 0) {
        reason = std::to_string(desktop.width) + "x" + std::to_string(desktop.height) + " at " +
                 std::to_string(desktop.depth) + " bits in a window: " + allegro_error;
        SetWindowLongPtr(window, GWL_STYLE, framed);
        return false;
    }
    shown.layout = desktop;
    shown.width = desktop.width;
    shown.height = desktop.height;
    shown.desktop = true;
    // The library centres the window on the work area, which leaves out the taskbar.
    put_window(shown);
    shown.area = shown.windowed ? monitor_area{0, 0, shown.window_width, shown.window_height}
                                : desktop.monitor;
    window_sized = false;
    answer_resting_pointer();
    // The driver's default pauses the piece, sound and all, whenever another window is active.
    set_display_switch_mode(SWITCH_BACKGROUND);
    return true;
}

desktop_change desktop_changed(shown_screen &shown, desktop_layout &desktop)
{
    std::string reason;
    // A new scaling alone leaves the monitor's pixels as they were, and the picture with them; so
    // does a mode the piece set and left itself.
    if (display_changed.exchange(false) && find_desktop(desktop, reason) &&
        (desktop.width != SCREEN_W || desktop.height != SCREEN_H))
        return DESKTOP_NEW_SCREEN;
    if (!shown.desktop || !window_sized.exchange(false))
        return DESKTOP_SAME;
    const monitor_area area = client_area(shown);
    if (area.width <= 0 || area.height <= 0 ||
        (area.x == shown.area.x && area.y == shown.area.y && area.width == shown.area.width &&
         area.height == shown.area.height))
        return DESKTOP_SAME;
    shown.area = area;
    return DESKTOP_NEW_AREA;
}

void show_windowed(shown_screen &shown)
{
    if (shown.desktop)
        put_window(shown);
}
