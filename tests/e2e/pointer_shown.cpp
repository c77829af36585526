// Tells whether the X server shows a pointer where it is now: prints "shown WxH" when the current
// cursor image has a pixel that is not wholly transparent, else "hidden", and exits 0 for shown,
// 1 for hidden, 2 without a display or the XFIXES extension.
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main()
{
    Display *display = XOpenDisplay(nullptr);
    int event_base = 0, error_base = 0;
    if (!display || !XFixesQueryExtension(display, &event_base, &error_base)) {
        std::fprintf(stderr, "pointer_shown: no X display with XFIXES\n");
        return 2;
    }
    XFixesCursorImage *image = XFixesGetCursorImage(display);
    if (!image) {
        std::fprintf(stderr, "pointer_shown: no cursor image\n");
        return 2;
    }
    bool shown = false;
    // Each pixel is ARGB in an unsigned long, alpha on top of the low 32 bits.
    for (int i = 0; i < image->width * image->height && !shown; i++)
        shown = (image->pixels[i] >> 24 & 0xFF) != 0;
    if (shown)
        std::printf("shown %dx%d\n", image->width, image->height);
    else
        std::printf("hidden\n");
    XFree(image);
    XCloseDisplay(display);
    return shown ? 0 : 1;
}
