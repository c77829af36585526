// The piece's window described to the window manager through ICCCM and EWMH properties.
#include "platform/linux/window.h"

#include "platform/linux/window_icon.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <unistd.h>

// Writes properties that a window manager reads from a window, and reads others back to learn
// whether a manager runs and whether it has let a window go. Full screen takes two routes:
// describe_window writes the state property directly, while ask_for_full_screen sends the root
// window a message for the manager to act on. Nothing is kept between calls; atoms are looked up
// by name at each use, and created if the server lacks them.
static Atom atom(Display *display, const char *name)
{
    return XInternAtom(display, name, False);
}

static void set_cardinals(Display *display, Window window, const char *name, const long *values,
                          int count)
{
    // Xlib takes format 32 data as an array of long, even where long has 64 bits, and count is in
    // items, not bytes.
    XChangeProperty(display, window, atom(display, name), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(values), count);
}

void describe_window(Display *display, Window window, bool full_screen)
{
    char name[] = "zib";
    XClassHint class_hint = {name, name};
    XSetClassHint(display, window, &class_hint);
    XStoreName(display, window, name);
    XChangeProperty(display, window, atom(display, "_NET_WM_NAME"), atom(display, "UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<unsigned char *>(name), 3);

    // EWMH asks for the machine beside the process, so that a manager kills the right one.
    char host[HOST_NAME_MAX + 1] = "";
    // The last byte stays zero, so strlen below finds an end even if the name is cut short.
    gethostname(host, sizeof host - 1);
    XChangeProperty(display, window, XA_WM_CLIENT_MACHINE, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<unsigned char *>(host), std::strlen(host));
    const long pid = getpid();
    set_cardinals(display, window, "_NET_WM_PID", &pid, 1);
    set_cardinals(display, window, "_NET_WM_ICON", window_icon, window_icon_longs);

    if (full_screen) {
        const Atom state = atom(display, "_NET_WM_STATE_FULLSCREEN");
        XChangeProperty(display, window, atom(display, "_NET_WM_STATE"), XA_ATOM, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(&state), 1);
    } else {
        // Clears a full-screen wish that an earlier description may have left on the same window.
        XDeleteProperty(display, window, atom(display, "_NET_WM_STATE"));
    }
}

// The manager's check window holds the property too, naming itself; a stale one left by a
// manager that died names a window that is gone or lacks it.
static Window checked_window(Display *display, Window window)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    Window named = None;
    // An absent property also returns Success, but with type None and no items, so type, format
    // and count are checked before data is read.
    if (XGetWindowProperty(display, window, atom(display, "_NET_SUPPORTING_WM_CHECK"), 0, 1, False,
                           XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
        type == XA_WINDOW && format == 32 && count == 1)
        named = *reinterpret_cast<Window *>(data);
    if (data)
        XFree(data);
    return named;
}

bool window_manager_running(Display *display)
{
    const Window check = checked_window(display, DefaultRootWindow(display));
    // If the root names window 7, window 7 must also name 7.
    return check != None && checked_window(display, check) == check;
}

void wait_until_withdrawn(Display *display, Window window)
{
    const Atom wm_state = atom(display, "WM_STATE");
    for (int tries = 0; tries < 100; tries++) {
        Window root, parent, *children = nullptr;
        unsigned count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return;
        if (children)
            XFree(children);
        Atom type = None;
        int format = 0;
        unsigned long items = 0, after;
        unsigned char *data = nullptr;
        XGetWindowProperty(display, window, wm_state, 0, 2, False, AnyPropertyType, &type, &format,
                           &items, &after, &data);
        // ICCCM lets the manager delete WM_STATE or mark it withdrawn (0); i3 and metacity mark.
        const bool withdrawn =
            type == None ||
            (format == 32 && items >= 1 && reinterpret_cast<long *>(data)[0] == WithdrawnState);
        if (data)
            XFree(data);
        if (parent == root && withdrawn)
            return;
        usleep(5000);
    }
}

void hint_window_place(Display *display, Window window, const monitor_area &place, int max_width,
                       int max_height)
{
    XSizeHints *hints = XAllocSizeHints();
    if (!hints)
        return;
    hints->flags = USPosition | USSize | PMinSize | PMaxSize;
    hints->x = place.x;
    hints->y = place.y;
    hints->width = place.width;
    hints->height = place.height;
    hints->min_width = std::min(320, max_width);
    hints->min_height = std::min(240, max_height);
    hints->max_width = max_width;
    hints->max_height = max_height;
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
}

// A message to the window manager about the window, as EWMH has them sent to the root window.
static void tell_manager(Display *display, Window window, const char *message, long first,
                         long second, long third, long fourth, long fifth)
{
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = atom(display, message);
    event.xclient.format = 32;
    event.xclient.data.l[0] = first;
    event.xclient.data.l[1] = second;
    event.xclient.data.l[2] = third;
    event.xclient.data.l[3] = fourth;
    event.xclient.data.l[4] = fifth;
    XSendEvent(display, DefaultRootWindow(display), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
}

void ask_for_full_screen(Display *display, Window window, bool full_screen)
{
    // Added or removed, asked by an application.
    tell_manager(display, window, "_NET_WM_STATE", full_screen ? 1 : 0,
                 static_cast<long>(atom(display, "_NET_WM_STATE_FULLSCREEN")), 0, 1, 0);
}

void ask_for_monitor(Display *display, Window window, int index)
{
    // The monitors of its top, bottom, left and right edges: all the one; asked by an
    // application.
    tell_manager(display, window, "_NET_WM_FULLSCREEN_MONITORS", index, index, index, index, 1);
}
