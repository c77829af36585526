// Destroys every top-level window on the display in DISPLAY, as another program may do to the
// piece's window; on a private X server those are all the piece's own.
#include <X11/Xlib.h>
#include <cstdio>

int main()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "destroy_windows: no X display\n");
        return 1;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count);
    for (unsigned int i = 0; i < count; ++i)
        XDestroyWindow(display, children[i]);
    XFree(children);
    XSync(display, False);
    XCloseDisplay(display);
    return count ? 0 : 1;
}
