// Alt+F4 and the hidden pointer, for the library's window. With the keyboard installed, the
// library's window procedure answers every key message itself, WM_SYSKEYDOWN among them, so the
// system's default procedure never sees Alt+F4 and never turns it into the close command; and over
// its own window it puts the arrow back whenever the pointer moves, since the borderless window
// that stands for full screen is, to the library, a window. Both are done here first.
#include "platform/windows/window_conventions.h"

#include <allegro.h>
#include <winalleg.h>

// Full screen is the window without a caption: the borderless window laid over the monitor and
// the library's full-screen mode; a window with a caption keeps the pointer.
static bool full_screen(HWND window)
{
    return (GetWindowLongPtr(window, GWL_STYLE) & WS_CAPTION) != WS_CAPTION;
}

bool answer_as_windows_does(void *window, unsigned int message, std::uintptr_t wparam,
                            std::intptr_t lparam, int *result)
{
    HWND hwnd = static_cast<HWND>(window);
    // Bit 29 of a key message says Alt is down. The default procedure sends the window the close
    // command, as it does for any window; the library hands that on to the close-button callback,
    // which ends the piece with status 0 as Esc does.
    if (message == WM_SYSKEYDOWN && wparam == VK_F4 && (lparam & (1 << 29))) {
        DefWindowProc(hwnd, message, static_cast<WPARAM>(wparam), static_cast<LPARAM>(lparam));
        *result = 0;
        return true;
    }
    if (message == WM_SETCURSOR && LOWORD(lparam) == HTCLIENT && full_screen(hwnd)) {
        SetCursor(nullptr);
        *result = TRUE;
        return true;
    }
    return false;
}

// The window has its say on the pointer only when a mouse message asks (WM_SETCURSOR), and a
// pointer resting where the window comes up sends none of its own. Wine sends one as the window
// moves under it, but under load the arrow of the window's class is put back after that answer,
// and stays until the pointer moves. Setting the pointer where it already is makes the system
// ask again, of the window as it now is.
void answer_resting_pointer()
{
    POINT at;
    if (GetCursorPos(&at))
        SetCursorPos(at.x, at.y);
}
