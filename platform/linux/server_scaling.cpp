// The picture enlarged by the X server: the canvas sent at its own size and 16 bits, where the
// server converts those to the window's pixels exactly as the library would (else converted here
// to the window's pixel format), through shared memory (or plainly, where the server cannot share
// it) to a pixmap, and composited onto the library's window through RENDER, scaled with the
// nearest filter. The server may be a frame behind, never more: a frame is written once the
// answer that followed the frame before the last has come, so a distant server's round trip
// overlaps the next frame instead of adding to it.
#include "platform/server_scaling.h"

#include <allegro.h>
#include <xalleg.h>

#include <X11/Xlib-xcb.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <xcb/xcb.h>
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

// Frames the server may be behind the one being written, and so images that may be in use: a
// shared image may be read by the server until its frame is answered.
enum { FRAMES_BEHIND = 1, IMAGES = FRAMES_BEHIND + 1 };

struct server_scaling {
    Display *display;
    xcb_connection_t *connection;
    // Whether Xlib locks the display for threads itself, as the library has it do unless its
    // configuration says otherwise.
    bool xlib_locks;
    BITMAP *colours;
    int width, height;
    // The images the canvas is written into, in turn; with shared memory each has its half of
    // the segment, plainly one serves, as the request copies it.
    XImage *images[IMAGES];
    bool shared;
    XShmSegmentInfo segment;
    // Where the canvas is sent at 16 bits: that pixmap and its picture, from which the server
    // converts it into the window-depth pixmap. Without them the canvas is sent at that depth.
    Pixmap narrow_pixmap;
    GC narrow_gc;
    Picture narrow_picture;
    Pixmap pixmap;
    GC gc;
    Picture canvas_picture;
    Window window;
    XRenderPictFormat *format;
    std::vector<scaling_tile> tiles;
    // The answer asked for after each frame still unanswered, by frame number modulo IMAGES.
    xcb_get_input_focus_cookie_t answers[IMAGES];
    bool answer_asked[IMAGES];
    unsigned long frames_sent;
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

// Images of the canvas's size in one segment of shared memory that the server has attached;
// false where it cannot be had (no extension, no segment, or a server on another machine that
// refuses it).
static bool make_shared_images(server_scaling &s, Visual *visual, int depth)
{
    if (!XShmQueryExtension(s.display))
        return false;
    for (XImage *&image : s.images)
        image = XShmCreateImage(s.display, visual, depth, ZPixmap, nullptr, &s.segment, s.width,
                                s.height);
    const std::size_t image_bytes =
        s.images[0] ? static_cast<std::size_t>(s.images[0]->bytes_per_line) * s.height : 0;
    bool attached = false;
    s.segment.shmid = -1;
    s.segment.shmaddr = reinterpret_cast<char *>(-1);
    if (s.images[IMAGES - 1]) {
        s.segment.shmid = shmget(IPC_PRIVATE, image_bytes * IMAGES, IPC_CREAT | 0600);
        if (s.segment.shmid >= 0)
            s.segment.shmaddr = static_cast<char *>(shmat(s.segment.shmid, nullptr, 0));
    }
    // Marked for removal at once (Linux lets the server attach it still): it goes when the
    // server and the piece have both let go, even when the piece is ended without its clean-up.
    if (s.segment.shmid >= 0)
        shmctl(s.segment.shmid, IPC_RMID, nullptr);
    if (s.segment.shmaddr != reinterpret_cast<char *>(-1)) {
        for (int i = 0; i < IMAGES; i++)
            s.images[i]->data = s.segment.shmaddr + image_bytes * i;
        s.segment.readOnly = False;
        attached = XShmAttach(s.display, &s.segment) && server_took_all(s.display);
    }
    if (!attached) {
        if (s.segment.shmaddr != reinterpret_cast<char *>(-1))
            shmdt(s.segment.shmaddr);
        for (XImage *&image : s.images)
            if (image) {
                image->data = nullptr;
                XDestroyImage(image);
                image = nullptr;
            }
    }
    return attached;
}

static bool make_plain_image(server_scaling &s, Visual *visual, int depth)
{
    XImage *image =
        XCreateImage(s.display, visual, depth, ZPixmap, 0, nullptr, s.width, s.height, 32, 0);
    if (!image)
        return false;
    image->data = static_cast<char *>(
        std::malloc(static_cast<std::size_t>(image->bytes_per_line) * s.height));
    if (!image->data) {
        XDestroyImage(image);
        return false;
    }
    for (XImage *&each : s.images)
        each = image;
    return true;
}

static bool host_is_little_endian()
{
    const std::uint16_t one = 1;
    unsigned char first;
    std::memcpy(&first, &one, 1);
    return first == 1;
}

// RENDER's format of the canvas's own 16-bit pixels (5 bits red, 6 green, 5 blue, in the order
// the library chose for the window's visual), where the server keeps pixmaps of 16 bits in 16-bit
// pixels; else null.
static XRenderPictFormat *narrow_format(Display *display)
{
    int count = 0;
    XPixmapFormatValues *formats = XListPixmapFormats(display, &count);
    bool has_16 = false;
    for (int i = 0; i < count; i++)
        has_16 = has_16 || (formats[i].depth == 16 && formats[i].bits_per_pixel == 16);
    if (formats)
        XFree(formats);
    if (!has_16)
        return nullptr;
    XRenderPictFormat wanted{};
    wanted.type = PictTypeDirect;
    wanted.depth = 16;
    wanted.direct.red = static_cast<short>(_rgb_r_shift_16);
    wanted.direct.redMask = 0x1f;
    wanted.direct.green = static_cast<short>(_rgb_g_shift_16);
    wanted.direct.greenMask = 0x3f;
    wanted.direct.blue = static_cast<short>(_rgb_b_shift_16);
    wanted.direct.blueMask = 0x1f;
    wanted.direct.alphaMask = 0;
    const unsigned long mask = PictFormatType | PictFormatDepth | PictFormatRed |
                               PictFormatRedMask | PictFormatGreen | PictFormatGreenMask |
                               PictFormatBlue | PictFormatBlueMask | PictFormatAlphaMask;
    return XRenderFindFormat(display, mask, &wanted, 0);
}

// Whether the server turns every 16-bit colour into the very pixel the library's blit makes of
// it: all 65536 sent once in the narrow format, converted into a pixmap of the window's format
// and read back. Then the picture stays exact when the server converts it. The caller holds the
// library's X lock.
static bool converts_like_the_library(server_scaling &s, const XWindowAttributes &window,
                                      XRenderPictFormat *format, XRenderPictFormat *narrow)
{
    const int side = 256;
    XImage *every =
        XCreateImage(s.display, window.visual, 16, ZPixmap, 0, nullptr, side, side, 32, 0);
    if (!every)
        return false;
    every->data =
        static_cast<char *>(std::malloc(static_cast<std::size_t>(every->bytes_per_line) * side));
    if (!every->data || every->bits_per_pixel != 16) {
        XDestroyImage(every);
        return false;
    }
    for (int c = 0; c < 65536; c++)
        XPutPixel(every, c & 255, c >> 8, static_cast<unsigned long>(c));
    const Pixmap from = XCreatePixmap(s.display, _xwin.window, side, side, 16);
    const Pixmap to = XCreatePixmap(s.display, _xwin.window, side, side, window.depth);
    const GC gc = XCreateGC(s.display, from, 0, nullptr);
    XPutImage(s.display, from, gc, every, 0, 0, 0, 0, side, side);
    XDestroyImage(every);
    const Picture from_picture = XRenderCreatePicture(s.display, from, narrow, 0, nullptr);
    const Picture to_picture = XRenderCreatePicture(s.display, to, format, 0, nullptr);
    XRenderComposite(s.display, PictOpSrc, from_picture, None, to_picture, 0, 0, 0, 0, 0, 0, side,
                     side);
    XRenderFreePicture(s.display, from_picture);
    XRenderFreePicture(s.display, to_picture);
    XFreeGC(s.display, gc);
    bool same = server_took_all(s.display);
    XImage *converted =
        same ? XGetImage(s.display, to, 0, 0, side, side, AllPlanes, ZPixmap) : nullptr;
    XFreePixmap(s.display, from);
    XFreePixmap(s.display, to);
    same = converted && server_took_all(s.display);
    const unsigned long colour_bits =
        window.visual->red_mask | window.visual->green_mask | window.visual->blue_mask;
    for (int c = 0; same && c < 65536; c++) {
        const unsigned long library =
            reinterpret_cast<const std::uint32_t *>(s.colours->line[c >> 8])[c & 255];
        same = ((XGetPixel(converted, c & 255, c >> 8) ^ library) & colour_bits) == 0;
    }
    if (converted)
        XDestroyImage(converted);
    return same;
}

static bool host_byte_order(const XImage *image)
{
    return image->byte_order == (host_is_little_endian() ? LSBFirst : MSBFirst);
}

// Everything the server path needs, made under the library's X lock; the reason when the display
// lacks a part of it.
static bool set_up(server_scaling &s, int x, int y, int scale, bool narrow_allowed,
                   std::string &reason)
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
    // A window of 16 bits or fewer takes the canvas's own width of pixel already.
    const int window_bits = bitmap_color_depth(s.colours) <= 16 ? 16 : 32;
    XRenderPictFormat *narrow =
        narrow_allowed && window_bits == 32 ? narrow_format(s.display) : nullptr;
    if (narrow && !converts_like_the_library(s, window, format, narrow))
        narrow = nullptr;
    const int sent_depth = narrow ? 16 : window.depth, sent_bits = narrow ? 16 : window_bits;
    s.shared = make_shared_images(s, window.visual, sent_depth);
    if (!s.shared && !make_plain_image(s, window.visual, sent_depth)) {
        reason = "no memory for the canvas's image";
        return false;
    }
    if (s.images[0]->bits_per_pixel != sent_bits || !host_byte_order(s.images[0])) {
        reason = "the window's pixels are " + std::to_string(s.images[0]->bits_per_pixel) +
                 " bits wide in the server's byte order, the library's " +
                 std::to_string(sent_bits) + " in this machine's";
        return false;
    }
    s.pixmap = XCreatePixmap(s.display, _xwin.window, s.width, s.height, window.depth);
    s.gc = XCreateGC(s.display, s.pixmap, 0, nullptr);
    s.canvas_picture = XRenderCreatePicture(s.display, s.pixmap, format, 0, nullptr);
    if (narrow) {
        s.narrow_pixmap = XCreatePixmap(s.display, _xwin.window, s.width, s.height, 16);
        s.narrow_gc = XCreateGC(s.display, s.narrow_pixmap, 0, nullptr);
        s.narrow_picture = XRenderCreatePicture(s.display, s.narrow_pixmap, narrow, 0, nullptr);
    }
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
    s.connection = XGetXCBConnection(s.display);
    return true;
}

// Frees what there is of it; the caller holds the library's X lock.
static void tear_down(server_scaling &s)
{
    if (s.narrow_picture)
        XRenderFreePicture(s.display, s.narrow_picture);
    if (s.narrow_gc)
        XFreeGC(s.display, s.narrow_gc);
    if (s.narrow_pixmap)
        XFreePixmap(s.display, s.narrow_pixmap);
    if (s.canvas_picture)
        XRenderFreePicture(s.display, s.canvas_picture);
    if (s.gc)
        XFreeGC(s.display, s.gc);
    if (s.pixmap)
        XFreePixmap(s.display, s.pixmap);
    if (s.shared)
        XShmDetach(s.display, &s.segment);
    // Every frame answered too, the answers dropped.
    XSync(s.display, False);
    for (int i = 0; i < IMAGES; i++)
        if (s.answer_asked[i])
            std::free(xcb_get_input_focus_reply(s.connection, s.answers[i], nullptr));
    if (s.shared)
        shmdt(s.segment.shmaddr);
    if (s.images[0]) {
        for (int i = s.shared ? IMAGES - 1 : 0; i >= 0; i--) {
            if (s.shared)
                s.images[i]->data = nullptr;
            XDestroyImage(s.images[i]);
        }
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
    // ZIB_PRESENT=window sends the canvas at the window's depth, as for a server that cannot
    // convert it: for the tests and the figures that set the two ways side by side.
    const bool narrow_allowed = !(asked && std::strcmp(asked, "window") == 0);
    server_scaling *s = new server_scaling{};
    s->display = _xwin.display;
    s->xlib_locks = get_config_int("system", "XInitThreads", 1) != 0;
    s->colours = colours;
    s->width = width;
    s->height = height;
    XLOCK();
    const bool ready = set_up(*s, x, y, scale, narrow_allowed, reason);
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
    // The frame before the last is done once the answer asked for after it has come: its image
    // read, its composite drawn. Until then its image may not be written again, and a frame sent
    // now could only queue behind it. The wait is made without the library's lock where Xlib has
    // its own: the library's background thread takes that lock to read the window's events, and
    // must not wait behind a slow server.
    const int turn = static_cast<int>(s->frames_sent % IMAGES);
    if (s->answer_asked[turn]) {
        if (!s->xlib_locks)
            XLOCK();
        std::free(xcb_get_input_focus_reply(s->connection, s->answers[turn], nullptr));
        if (!s->xlib_locks)
            XUNLOCK();
        s->answer_asked[turn] = false;
    }
    XImage *image = s->images[turn];
    const int bits = image->bits_per_pixel;
    const bool narrow = s->narrow_picture != None;
    for (int y = 0; y < s->height; y++) {
        const std::uint16_t *in = reinterpret_cast<const std::uint16_t *>(canvas->line[y]);
        char *out = image->data + static_cast<std::size_t>(y) * image->bytes_per_line;
        if (narrow)
            std::memcpy(out, in, static_cast<std::size_t>(s->width) * 2);
        else if (bits == 32)
            convert_row<std::uint32_t>(in, s->colours, out, s->width);
        else
            convert_row<std::uint16_t>(in, s->colours, out, s->width);
    }
    XLOCK();
    const Pixmap sent_to = narrow ? s->narrow_pixmap : s->pixmap;
    const GC gc = narrow ? s->narrow_gc : s->gc;
    if (s->shared)
        XShmPutImage(s->display, sent_to, gc, image, 0, 0, 0, 0, s->width, s->height, False);
    else
        XPutImage(s->display, sent_to, gc, image, 0, 0, 0, 0, s->width, s->height);
    if (narrow)
        XRenderComposite(s->display, PictOpSrc, s->narrow_picture, None, s->canvas_picture, 0, 0, 0,
                         0, 0, 0, s->width, s->height);
    // Asked right after the upload, which xcb has Xlib write out first: its answer says the
    // image has been read, and the composites that follow wait in order behind the next frame's.
    s->answers[turn] = xcb_get_input_focus(s->connection);
    s->answer_asked[turn] = true;
    composite_picture(*s);
    XFlush(s->display);
    s->frames_sent++;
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

server_upload server_scaling_upload(const server_scaling *s)
{
    const XImage *image = s->images[0];
    return {image->bits_per_pixel, static_cast<long>(image->bytes_per_line) * s->height, s->shared};
}
