// Posts the piece's window the message that Alt+F4 makes, WM_SYSKEYDOWN for F4 with Alt down,
// from another process: the message alone, without what Wine's own handling of the keyboard may
// do besides, so that it is the window's procedure that must answer it. Waits up to ten seconds
// for the window; exits with 1 when there is no such window by then.
#include <windows.h>

int main()
{
    // The key's repeat count 1, its scan code, and bit 29: Alt is down.
    const LPARAM alt_f4 = 1 | MapVirtualKeyA(VK_F4, MAPVK_VK_TO_VSC) << 16 | 1 << 29;
    for (int tries = 0; tries < 100; ++tries) {
        if (HWND window = FindWindowA("AllegroWindow", nullptr)) {
            PostMessageA(window, WM_SYSKEYDOWN, VK_F4, alt_f4);
            return 0;
        }
        Sleep(100);
    }
    return 1;
}
