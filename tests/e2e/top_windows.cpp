// Does to every top-level window on the display in DISPLAY what another program may do to the
// piece's: "destroy" destroys it, "close" asks it to close as a window manager's close button
// does (WM_DELETE_WINDOW). On a private X server those windows are all the piece's own.
#include <X11/Xlib.h>
#include <cstdio>
#include <cstring>

int main(int argc, char **argv)
{
    const bool destroy = argc == 2 && std::strcmp(argv[1], "destroy") == 0;
    if (!destroy && !(argc == 2 && std::strcmp(argv[1], "close") == 0)) {
        std::fprintf(stderr, "usage: top_windows destroy|close\n");
        return 2;
    }
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "top_windows: no X display\n");
        return 1;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count; ++i) {
        if (destroy) {
            XDestroyWindow(display, children[i]);
            continue;
        }
        XEvent close = {};
        close.xclient.type = ClientMessage;
        close.xclient.window = children[i];
        close.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
        close.xclient.format = 32;
        close.xclient.data.l[0] = XInternAtom(display, "WM_DELETE_WINDOW", False);
        close.xclient.data.l[1] = CurrentTime;
        XSendEvent(display, children[i], False, NoEventMask, &close);
    }
    XFree(children);
    XSync(display, False);
    XCloseDisplay(display);
    return count ? 0 : 1;
}
