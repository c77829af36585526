// Sends the piece's window WM_DESTROY from another process, the one way another program can make
// a window of the library's go away on Windows: the library's window thread then leaves its loop
// and the window ends with the thread. Waits up to ten seconds for the window (a loaded machine
// can take that long to start the piece); exits with 1 when there is no such window by then.
#include <windows.h>

int main()
{
    for (int tries = 0; tries < 100; ++tries) {
        if (HWND window = FindWindowA("AllegroWindow", nullptr)) {
            PostMessageA(window, WM_DESTROY, 0, 0);
            return 0;
        }
        Sleep(100);
    }
    return 1;
}
