// Sends the piece's window WM_DESTROY from another process, the one way another program can make
// a window of the library's go away on Windows: the library's window thread then leaves its loop
// and the window ends with the thread. Exits with 1 when there is no such window.
#include <windows.h>

int main()
{
    HWND window = FindWindowA("AllegroWindow", nullptr);
    if (!window)
        return 1;
    PostMessageA(window, WM_DESTROY, 0, 0);
    return 0;
}
