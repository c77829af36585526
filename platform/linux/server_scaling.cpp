// The picture enlarged by the X server: the canvas converted to the window's pixel format at its
// own size, sent through shared memory (or plainly, where the server cannot share it) to a pixmap,
// and composited onto the library's window through RENDER, scaled with the nearest filter.
#include "platform/server_scaling.h"

#include <allegro.h>
#include <xalleg.h>

#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

// A part of the picture composited in one request: the matrix that maps its window pixels back
// onto the canvas, and where it goes on the window.
struct scaling_tile {
    XTransform transform;
    int x, y, width, height;
};

struct server_scaling {
    Display *display;
    // Whether Xlib locks the display for threads itself, as the library has it do unless its
    // configuration says otherwise.
    bool xlib_locks;
    BITMAP *colours;
    int width, height;
    XImage *image;
    bool shared;
    XShmSegmentInfo segment;
    Pixmap pixmap;
    GC gc;
    Picture canvas_picture;
    Window window;
    XRenderPictFormat *format;
    std::vector<scaling_tile> tiles;
};

// Set by note_refusal while the main thread holds the library's X lock and waits in XSync for the
// answer to its own requests, so only that thread reads the display's errors meanwhile.
static bool request_refused;

static int note_refusal(Display *, XErrorEvent *)
{
    request_refused = true;
    return 0;
}

// Sends what is queued and waits for the server's answer: true when it refused none of it. The
// caller holds the library's X lock; the process's handler, which ends the piece, is put back.
static bool server_took_all(Display *display)
{
    request_refused = false;
    XErrorHandler process_handler = XSetErrorHandler(note_refusal);
    XSync(display, False);
    XSetErrorHandler(process_handler);
    return !request_refused;
}

static XFixed render_fixed(double value)
{
    return static_cast<XFixed>(std::lround(value * 65536));
}

// RENDER maps each window pixel's centre back onto the canvas through a 16.16 fixed-point matrix,
// in which 1 / scale is exact only for powers of two. A window pixel still takes the right canvas
// pixel while the matrix's error, which grows with the distance from its origin, stays under the
// half-pixel margin (0.5 / scale, less the server's own rounding of two steps of 2^-16 at most).
// So the picture goes in square tiles small enough for that, each with its own origin; up to a
// scale of about 20 one tile covers the whole canvas.
static std::vector<scaling_tile> tiles_for(int width, int height, int x, int y, int scale)
{
    const XFixed step = render_fixed(1.0 / scale);
    const double error = std::fabs(step / 65536.0 - 1.0 / scale);
    const double margin = 0.5 / scale - 2.0 / 65536;
    const int whole = std::max(width, height);
    const int side =
        error > 0 ? std::clamp(static_cast<int>(margin / error / scale), 1, whole) : whole;
    std::vector<scaling_tile> tiles;
    for (int top = 0; top < height; top += side)
        for (int left = 0; left < width; left += side) {
            scaling_tile tile{};
            tile.transform.matrix[0][0] = tile.transform.matrix[1][1] = step;
            tile.transform.matrix[0][2] = render_fixed(left);
            tile.transform.matrix[1][2] = render_fixed(top);
            tile.transform.matrix[2][2] = render_fixed(1);
            tile.x = x + left * scale;
            tile.y = y + top * scale;
            tile.width = std::min(side, width - left) * scale;
            tile.height = std::min(side, height - top) * scale;
            tiles.push_back(tile);
        }
    return tiles;
}

// An image of the canvas's size in shared memory that the server has attached; false where it
// cannot be had (no extension, no segment, or a server on another machine that refuses it).
static bool make_shared_image(server_scaling &s, Visual *visual, int depth)
{
    if (!XShmQueryExtension(s.display))
        return false;
    s.image =
        XShmCreateImage(s.display, visual, depth, ZPixmap, nullptr, &s.segment, s.width, s.height);
    if (!s.image)
        return false;
    s.segment.shmid =
        shmget(IPC_PRIVATE, static_cast<std::size_t>(s.image->bytes_per_line) * s.height,
               IPC_CREAT | 0600);
    s.segment.shmaddr = s.segment.shmid >= 0
                            ? static_cast<char *>(shmat(s.segment.shmid, nullptr, 0))
                            : reinterpret_cast<char *>(-1);
    bool attached = false;
    if (s.segment.shmaddr != reinterpret_cast<char *>(-1)) {
        s.image->data = s.segment.shmaddr;
        s.segment.readOnly = False;
        attached = XShmAttach(s.display, &s.segment) && server_took_all(s.display);
    }
    // Marked for removal at once: it goes when the server and the piece have both let go, even
    // when the piece is ended without its clean-up.
    if (s.segment.shmid >= 0)
        shmctl(s.segment.shmid, IPC_RMID, nullptr);
    if (!attached) {
        if (s.segment.shmaddr != reinterpret_cast<char *>(-1))
            shmdt(s.segment.shmaddr);
        s.image->data = nullptr;
        XDestroyImage(s.image);
        s.image = nullptr;
    }
    return attached;
}

static bool make_plain_image(server_scaling &s, Visual *visual, int depth)
{
    s.image = XCreateImage(s.display, visual, depth, ZPixmap, 0, nullptr, s.width, s.height, 32, 0);
    if (!s.image)
        return false;
    s.image->data = static_cast<char *>(
        std::malloc(static_cast<std::size_t>(s.image->bytes_per_line) * s.height));
    if (!s.image->data) {
        XDestroyImage(s.image);
        s.image = nullptr;
    }
    return s.image != nullptr;
}

static bool host_is_little_endian()
{
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// Everything the server path needs, made under the library's X lock; the reason when the display
// lacks a part of it.
static bool set_up(server_scaling &s, int x, int y, int scale, std::string &reason)
{
    const std::string display_name = DisplayString(s.display);
    int event_base, error_base, major = 0, minor = 0;
    if (!XRenderQueryExtension(s.display, &event_base, &error_base) ||
        !XRenderQueryVersion(s.display, &major, &minor)) {
        reason = "the X display " + display_name + " has no RENDER extension";
        return false;
    }
    if (major == 0 && minor < 6) {
        reason = "the X display " + display_name + " has RENDER " + std::to_string(major) + "." +
                 std::to_string(minor) + ", which cannot scale";
        return false;
    }
    if (!_xwin.matching_formats) {
        reason = "the library converts its " + std::to_string(bitmap_color_depth(screen)) +
                 "-bit screen for the window's " + std::to_string(_xwin.window_depth) +
                 "-bit visual";
        return false;
    }
    XWindowAttributes window;
    if (!XGetWindowAttributes(s.display, _xwin.window, &window)) {
        reason = "the window's attributes could not be had";
        return false;
    }
    XRenderPictFormat *format = XRenderFindVisualFormat(s.display, window.visual);
    if (!format) {
        reason = "RENDER has no picture format for the window's visual";
        return false;
    }
    s.shared = make_shared_image(s, window.visual, window.depth);
    if (!s.shared && !make_plain_image(s, window.visual, window.depth)) {
        reason = "no memory for the canvas's image";
        return false;
    }
    const int pixel_bits = bitmap_color_depth(s.colours) <= 16 ? 16 : 32;
    if (s.image->bits_per_pixel != pixel_bits ||
        s.image->byte_order != (host_is_little_endian() ? LSBFirst : MSBFirst)) {
        reason = "the window's pixels are " + std::to_string(s.image->bits_per_pixel) +
                 " bits wide in the server's byte order, the library's " +
                 std::to_string(pixel_bits) + " in this machine's";
        return false;
    }
    s.pixmap = XCreatePixmap(s.display, _xwin.window, s.width, s.height, window.depth);
    s.gc = XCreateGC(s.display, s.pixmap, 0, nullptr);
    s.canvas_picture = XRenderCreatePicture(s.display, s.pixmap, format, 0, nullptr);
    s.window = _xwin.window;
    s.format = format;
    XRenderFreePicture(s.display, XRenderCreatePicture(s.display, s.window, format, 0, nullptr));
    XRenderSetPictureFilter(s.display, s.canvas_picture, FilterNearest, nullptr, 0);
    s.tiles = tiles_for(s.width, s.height, x, y, scale);
    if (s.tiles.size() == 1)
        XRenderSetPictureTransform(s.display, s.canvas_picture, &s.tiles[0].transform);
    if (!server_took_all(s.display)) {
        reason = "the X display " + display_name + " refused a pixmap or a picture for the canvas";
        return false;
    }
    return true;
}

// Frees what there is of it; the caller holds the library's X lock.
static void tear_down(server_scaling &s)
{
    if (s.canvas_picture)
        XRenderFreePicture(s.display, s.canvas_picture);
    if (s.gc)
        XFreeGC(s.display, s.gc);
    if (s.pixmap)
        XFreePixmap(s.display, s.pixmap);
    if (s.shared)
        XShmDetach(s.display, &s.segment);
    XSync(s.display, False);
    if (s.image) {
        if (s.shared) {
            shmdt(s.segment.shmaddr);
            s.image->data = nullptr;
        }
        XDestroyImage(s.image);
    }
}

server_scaling *start_server_scaling(BITMAP *target, BITMAP *colours, int width, int height, int x,
                                     int y, int scale, std::string &reason)
{
    reason.clear();
    if (target != screen || !gfx_driver ||
        (gfx_driver->id != GFX_XWINDOWS && gfx_driver->id != GFX_XWINDOWS_FULLSCREEN) ||
        !_xwin.display || _xwin.window == None)
        return nullptr;
    const char *asked = std::getenv("ZIB_PRESENT");
    if (asked && std::strcmp(asked, "cpu") == 0) {
        reason = "ZIB_PRESENT=cpu asks for it";
        return nullptr;
    }
    server_scaling *s = new server_scaling{};
    s->display = _xwin.display;
    s->xlib_locks = get_config_int("system", "XInitThreads", 1) != 0;
    s->colours = colours;
    s->width = width;
    s->height = height;
    XLOCK();
    const bool ready = set_up(*s, x, y, scale, reason);
    if (!ready) {
        // What the server refused to make, it also refuses to free: those refusals are not the
        // display's loss.
        XErrorHandler process_handler = XSetErrorHandler(note_refusal);
        tear_down(*s);
        XSetErrorHandler(process_handler);
    }
    XUNLOCK();
    if (!ready) {
        delete s;
        return nullptr;
    }
    return s;
}

// One canvas row through the table of colours into the image's row.
template <typename pixel>
static void convert_row(const std::uint16_t *in, BITMAP *colours, char *to, int width)
{
    pixel *out = reinterpret_cast<pixel *>(to);
    for (int x = 0; x < width; x++)
        out[x] = reinterpret_cast<const pixel *>(colours->line[in[x] >> 8])[in[x] & 255];
}

// The picture from the server's copy of the canvas onto the window; the caller holds the
// library's X lock. The window's picture is made afresh each time: were the window destroyed by
// another program, the server then refuses the window itself, which the piece reports as the
// window lost, and not a picture that went with it.
static void composite_picture(server_scaling &s)
{
    const Picture window_picture = XRenderCreatePicture(s.display, s.window, s.format, 0, nullptr);
    for (const scaling_tile &tile : s.tiles) {
        if (s.tiles.size() > 1)
            XRenderSetPictureTransform(s.display, s.canvas_picture,
                                       const_cast<XTransform *>(&tile.transform));
        XRenderComposite(s.display, PictOpSrc, s.canvas_picture, None, window_picture, 0, 0, 0, 0,
                         tile.x, tile.y, tile.width, tile.height);
    }
    XRenderFreePicture(s.display, window_picture);
}

// The present whose picture the window shows once a frame has been sent, and the library's own
// redrawing of its window, which this one wraps. Shared with the library's background thread,
// which redraws what another window uncovered: both are set and read under the library's X lock,
// which that thread holds while it redraws.
static server_scaling *showing;
static void (*library_redraw)(int, int, int, int);

// Called by the library on its background thread, under its X lock, for a part of the window
// uncovered: the black around from the library's screen, then the last picture sent, from the
// server's copy, so that the picture does not wait for the next frame.
static void redraw_window(int x, int y, int width, int height)
{
    library_redraw(x, y, width, height);
    if (showing)
        composite_picture(*showing);
}

void present_through_server(server_scaling *s, BITMAP *canvas)
{
    // The frame before is done once the server has answered: its image read, its composite
    // drawn. Until then the image may not be written, and a frame sent now would only queue. The
    // wait is made without the library's lock where Xlib has its own: the library's background
    // thread, which also refills the sound, takes that lock to read the window's events, and
    // must not wait behind a slow server.
    if (!s->xlib_locks)
        XLOCK();
    XSync(s->display, False);
    if (!s->xlib_locks)
        XUNLOCK();
    const bool wide = s->image->bits_per_pixel == 32;
    for (int y = 0; y < s->height; y++) {
        const std::uint16_t *in = reinterpret_cast<const std::uint16_t *>(canvas->line[y]);
        char *out = s->image->data + static_cast<std::size_t>(y) * s->image->bytes_per_line;
        if (wide)
            convert_row<std::uint32_t>(in, s->colours, out, s->width);
        else
            convert_row<std::uint16_t>(in, s->colours, out, s->width);
    }
    XLOCK();
    if (s->shared)
        XShmPutImage(s->display, s->pixmap, s->gc, s->image, 0, 0, 0, 0, s->width, s->height,
                     False);
    else
        XPutImage(s->display, s->pixmap, s->gc, s->image, 0, 0, 0, 0, s->width, s->height);
    composite_picture(*s);
    XFlush(s->display);
    if (!showing) {
        showing = s;
        if (_xwin_window_redrawer != redraw_window) {
            library_redraw = _xwin_window_redrawer;
            _xwin_window_redrawer = redraw_window;
        }
    }
    XUNLOCK();
}

void stop_server_scaling(server_scaling *s)
{
    if (!s)
        return;
    XLOCK();
    if (showing == s) {
        showing = nullptr;
        _xwin_window_redrawer = library_redraw;
    }
    tear_down(*s);
    XUNLOCK();
    delete s;
}
