// The least way to have the X server enlarge the canvas, beside which the piece's present through
// the server is measured: the canvas converted through a table into a 32-bit image in shared
// memory, put into a pixmap and composited onto the library's window with a scale and the nearest
// filter, once the server has answered for the frame before. Only 24-bit TrueColor screens.
#include "tools/refill_cost/least_present.h"

#include <allegro.h>
#include <xalleg.h>

#include <X11/extensions/XShm.h>
#include <X11/extensions/Xrender.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <cstdint>
#include <vector>

// Touched by the main thread alone, under the library's X lock when the display is asked.
static XImage *image;
static XShmSegmentInfo segment;
static Pixmap pixmap;
static GC gc;
static Picture canvas_picture, window_picture;
static picture_place where;
static std::vector<std::uint32_t> pixels_of(65536);

bool start_least_present(picture_place place)
{
    where = place;
    for (int c = 0; c < 65536; c++)
        pixels_of[c] = static_cast<std::uint32_t>(getr16(c) << 16 | getg16(c) << 8 | getb16(c));
    Display *display = _xwin.display;
    XLOCK();
    XWindowAttributes window;
    XGetWindowAttributes(display, _xwin.window, &window);
    XRenderPictFormat *format = XRenderFindVisualFormat(display, window.visual);
    image = window.depth == 24 && format
                ? XShmCreateImage(display, window.visual, 24, ZPixmap, nullptr, &segment,
                                  CANVAS_WIDTH, CANVAS_HEIGHT)
                : nullptr;
    if (!image || image->bits_per_pixel != 32) {
        XUNLOCK();
        return false;
    }
    segment.shmid = shmget(IPC_PRIVATE, image->bytes_per_line * CANVAS_HEIGHT, IPC_CREAT | 0600);
    segment.shmaddr = image->data = static_cast<char *>(shmat(segment.shmid, nullptr, 0));
    segment.readOnly = False;
    XShmAttach(display, &segment);
    XSync(display, False);
    shmctl(segment.shmid, IPC_RMID, nullptr);
    pixmap = XCreatePixmap(display, _xwin.window, CANVAS_WIDTH, CANVAS_HEIGHT, 24);
    gc = XCreateGC(display, pixmap, 0, nullptr);
    canvas_picture = XRenderCreatePicture(display, pixmap, format, 0, nullptr);
    window_picture = XRenderCreatePicture(display, _xwin.window, format, 0, nullptr);
    XRenderSetPictureFilter(display, canvas_picture, FilterNearest, nullptr, 0);
    XTransform scale{};
    scale.matrix[0][0] = scale.matrix[1][1] = XDoubleToFixed(1.0 / place.scale);
    scale.matrix[2][2] = XDoubleToFixed(1);
    XRenderSetPictureTransform(display, canvas_picture, &scale);
    XFillRectangle(display, _xwin.window, DefaultGC(display, _xwin.screen), 0, 0,
                   static_cast<unsigned>(window.width), static_cast<unsigned>(window.height));
    XUNLOCK();
    return true;
}

void least_present(BITMAP *canvas)
{
    XLOCK();
    XSync(_xwin.display, False);
    XUNLOCK();
    for (int y = 0; y < CANVAS_HEIGHT; y++) {
        const std::uint16_t *in = reinterpret_cast<const std::uint16_t *>(canvas->line[y]);
        std::uint32_t *out =
            reinterpret_cast<std::uint32_t *>(image->data + y * image->bytes_per_line);
        for (int x = 0; x < CANVAS_WIDTH; x++)
            out[x] = pixels_of[in[x]];
    }
    XLOCK();
    XShmPutImage(_xwin.display, pixmap, gc, image, 0, 0, 0, 0, CANVAS_WIDTH, CANVAS_HEIGHT, False);
    XRenderComposite(_xwin.display, PictOpSrc, canvas_picture, None, window_picture, 0, 0, 0, 0,
                     where.x, where.y, CANVAS_WIDTH * where.scale, CANVAS_HEIGHT * where.scale);
    XFlush(_xwin.display);
    XUNLOCK();
}

void stop_least_present() {}
