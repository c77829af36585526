// Shared memory with the X server only where it works, and never open to others: the library's
// and the piece's calls to the system and to Xlib's MIT-SHM come here first (the program's own
// definitions stand before the libraries'), and go on to the real ones.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <string>
#include <unistd.h>

#include "platform/standard_streams.h"

namespace
{

template <typename function> function real(const char *name)
{
    return reinterpret_cast<function>(dlsym(RTLD_NEXT, name));
}

// Set while the caller waits for the server's answer to its own requests on that display, under
// the library's X lock (the library and the present call in with it held), so that a refusal there
// is noted instead of ending the piece.
Display *trapped_display;
bool refused;

int note_refusal(Display *display, XErrorEvent *)
{
    if (display == trapped_display)
        refused = true;
    return 0;
}

// Sends what is queued and waits for the answer; true when the server refused none of it.
bool server_took_all(Display *display)
{
    trapped_display = display;
    refused = false;
    XErrorHandler process_handler = XSetErrorHandler(note_refusal);
    XSync(display, False);
    XSetErrorHandler(process_handler);
    trapped_display = nullptr;
    return !refused;
}

Bool real_attach(Display *display, XShmSegmentInfo *segment)
{
    static const auto attach = real<Bool (*)(Display *, XShmSegmentInfo *)>("XShmAttach");
    return attach && attach(display, segment);
}

// The display asked about, and whether the server attaches this process's segments: one display
// for the run (the piece ends when it loses it).
Display *probed_display;
bool display_shares;

// Attaches a small segment and has the server write into it: only a server that attached this
// very segment (not one of the same id in another IPC namespace) leaves its mark here.
bool server_attaches_ours(Display *display)
{
    const int shmid = shmget(IPC_PRIVATE, 4096, IPC_CREAT | 0600);
    if (shmid < 0)
        return false;
    XShmSegmentInfo segment{};
    segment.shmid = shmid;
    segment.shmaddr = static_cast<char *>(shmat(shmid, nullptr, 0));
    segment.readOnly = False;
    shmctl(shmid, IPC_RMID, nullptr);
    if (segment.shmaddr == reinterpret_cast<char *>(-1))
        return false;
    const int screen = DefaultScreen(display);
    const int depth = DefaultDepth(display, screen);
    XImage *image = XShmCreateImage(display, DefaultVisual(display, screen), depth, ZPixmap,
                                    segment.shmaddr, &segment, 8, 1);
    bool shares = false;
    // Refusals anywhere in here are the answer, not the display's loss.
    trapped_display = display;
    refused = false;
    XErrorHandler process_handler = XSetErrorHandler(note_refusal);
    if (image && real_attach(display, &segment)) {
        const unsigned long mark = 0x5a3c96UL & ((1UL << (depth < 32 ? depth : 31)) - 1);
        for (int x = 0; x < 8; x++)
            XPutPixel(image, x, 0, ~mark);
        const Pixmap pixmap = XCreatePixmap(display, DefaultRootWindow(display), 8, 1, depth);
        const GC gc = XCreateGC(display, pixmap, 0, nullptr);
        XSetForeground(display, gc, mark);
        XFillRectangle(display, pixmap, gc, 0, 0, 8, 1);
        const bool got = XShmGetImage(display, pixmap, image, 0, 0, AllPlanes);
        XFreeGC(display, gc);
        XFreePixmap(display, pixmap);
        XShmDetach(display, &segment);
        XSync(display, False);
        shares = !refused && got &&
                 ((XGetPixel(image, 7, 0) ^ mark) & ((1UL << (depth < 32 ? depth : 31)) - 1)) == 0;
    }
    XSync(display, False);
    XSetErrorHandler(process_handler);
    trapped_display = nullptr;
    if (image) {
        image->data = nullptr;
        XDestroyImage(image);
    }
    shmdt(segment.shmaddr);
    return shares;
}

} // namespace

// Asked by the library before it makes its screen's image, and by the present before its own:
// where the server cannot attach this process's segments, neither uses shared memory, and one
// line says so.
extern "C" Bool XShmQueryExtension(Display *display)
{
    static const auto query = real<Bool (*)(Display *)>("XShmQueryExtension");
    if (!query || !query(display))
        return False;
    if (display != probed_display) {
        probed_display = display;
        display_shares = server_attaches_ours(display);
        if (!display_shares)
            say_on_standard_error("the X display " + std::string(DisplayString(display)) +
                                  " cannot attach this process's shared memory (another IPC "
                                  "namespace?): the picture goes through the connection");
    }
    return display_shares ? True : False;
}

// Every segment is the owner's alone, whatever mode the caller asked for.
extern "C" int shmget(key_t key, size_t size, int flags)
{
    static const auto get = real<int (*)(key_t, size_t, int)>("shmget");
    if (!get) {
        errno = ENOSYS;
        return -1;
    }
    return get(key, size, (flags & ~0777) | 0600);
}

// Every segment is marked for removal before the server is asked to attach it (Linux lets a
// marked segment be attached while it exists), so that it goes with the last of the server and
// the piece to let go, however and whenever the piece ends: even while it waits for the server
// to attach it. A segment the server refuses is not attached: the caller sees False, as for one
// the request could not be made for.
extern "C" Bool XShmAttach(Display *display, XShmSegmentInfo *segment)
{
    shmctl(segment->shmid, IPC_RMID, nullptr);
    return real_attach(display, segment) && server_took_all(display);
}
