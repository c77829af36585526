// Takes the keyboard and the pointer of the display in DISPLAY as a screen locker does, and lets
// them go again: prints "keyboard taken" or "keyboard refused (N)", then the same for the
// pointer, N being XGrabKeyboard's or XGrabPointer's answer (AlreadyGrabbed is 1).
#include <X11/Xlib.h>
#include <cstdio>

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "take_input: no X display\n");
        return 1;
    }
    const Window root = DefaultRootWindow(display);
    const int keyboard =
        XGrabKeyboard(display, root, False, GrabModeAsync, GrabModeAsync, CurrentTime);
    const int pointer = XGrabPointer(display, root, False, ButtonPressMask, GrabModeAsync,
                                     GrabModeAsync, None, None, CurrentTime);
    std::printf(keyboard == GrabSuccess ? "keyboard taken\n" : "keyboard refused (%d)\n", keyboard);
    std::printf(pointer == GrabSuccess ? "pointer taken\n" : "pointer refused (%d)\n", pointer);
    XUngrabPointer(display, CurrentTime);
    XUngrabKeyboard(display, CurrentTime);
    XCloseDisplay(display);
    return 0;
}
