// Presenting onto the library's X window, through the server's scaling and on the processor:
// the window read back from the server equals, pixel for pixel, the library's stretch_blit at 16
// bits blitted onto the window's depth, at every scale that fits this server's screen, large ones
// among them, with the presenter stopped and started again for each.
#include <gtest/gtest.h>

#include "app/present.h"

// After GoogleTest's headers: Xlib's macros (None, Bool) would break them.
#include <allegro.h>
#include <xalleg.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

// A margin on every side, uneven, so that a picture one pixel off shows.
const int left_margin = 5, top_margin = 3, right_margin = 6, bottom_margin = 4;

// The first pixel of the window, as the server holds it, that differs from expected; "" when
// none does. Bits above the depth (the padding byte of 32-bit pixels) are not compared.
static std::string first_difference(BITMAP *expected)
{
    XLOCK();
    XSync(_xwin.display, False);
    XImage *image =
        XGetImage(_xwin.display, _xwin.window, 0, 0, expected->w, expected->h, AllPlanes, ZPixmap);
    XUNLOCK();
    if (!image)
        return "the window could not be read";
    const int depth = bitmap_color_depth(expected);
    const std::uint32_t mask = depth >= 24 ? 0xffffff : depth == 16 ? 0xffff : 0x7fff;
    std::string found;
    for (int y = 0; y < expected->h && found.empty(); y++) {
        const char *row = image->data + static_cast<std::size_t>(y) * image->bytes_per_line;
        for (int x = 0; x < expected->w; x++) {
            const std::uint32_t got = image->bits_per_pixel == 32
                                          ? reinterpret_cast<const std::uint32_t *>(row)[x]
                                          : reinterpret_cast<const std::uint16_t *>(row)[x];
            if (((got ^ static_cast<std::uint32_t>(getpixel(expected, x, y))) & mask) != 0) {
                found = std::to_string(x) + "," + std::to_string(y);
                break;
            }
        }
    }
    XDestroyImage(image);
    return found;
}

TEST(PresentOnScreen, EqualsStretchBlitThroughTheServerAndOnTheProcessor)
{
    ASSERT_EQ(install_allegro(SYSTEM_AUTODETECT, &errno, atexit), 0);
    int screen_width, screen_height;
    ASSERT_EQ(get_desktop_resolution(&screen_width, &screen_height), 0);
    const int depth = desktop_color_depth();
    // Every 16-bit colour, the mask colour among them, in rows that do not repeat each other.
    set_color_depth(16);
    BITMAP *canvas = create_bitmap_ex(16, CANVAS_WIDTH, CANVAS_HEIGHT);
    for (int y = 0; y < CANVAS_HEIGHT; y++)
        for (int x = 0; x < CANVAS_WIDTH; x++)
            reinterpret_cast<std::uint16_t *>(canvas->line[y])[x] =
                static_cast<std::uint16_t>((y * CANVAS_WIDTH + x) * 7);

    // 21 and 23 are past the point where the server's fixed-point scale, inexact for them, takes
    // the picture in more than one part.
    int tried = 0;
    for (int scale : {1, 2, 3, 4, 9, 21, 23}) {
        const int width = CANVAS_WIDTH * scale, height = CANVAS_HEIGHT * scale;
        const int window_width = left_margin + width + right_margin,
                  window_height = top_margin + height + bottom_margin;
        if (window_width > screen_width || window_height > screen_height)
            continue;
        tried++;
        set_color_depth(depth);
        ASSERT_EQ(set_gfx_mode(GFX_XWINDOWS, window_width, window_height, 0, 0), 0)
            << allegro_error;
        set_color_depth(16);
        BITMAP *stretched = create_bitmap_ex(16, width, height);
        stretch_blit(canvas, stretched, 0, 0, CANVAS_WIDTH, CANVAS_HEIGHT, 0, 0, width, height);
        BITMAP *expected = create_bitmap_ex(depth, window_width, window_height);
        clear_to_color(expected, 0);
        blit(stretched, expected, 0, 0, left_margin, top_margin, width, height);
        destroy_bitmap(stretched);

        // The server's way, at 16 bits where it converts them; at the window's depth, as for a
        // server that cannot; and the processor's.
        for (const char *path : {"server", "window", "cpu"}) {
            setenv("ZIB_PRESENT", path, 1);
            clear_to_color(screen, makecol(255, 255, 255));
            presenter presenting{};
            ASSERT_TRUE(start_presenting(presenting, screen, {left_margin, top_margin, scale}));
            const std::string way = path;
            ASSERT_EQ(presenting.server != nullptr, way != "cpu")
                << depth << " bits, scale " << scale << ", " << path;
            if (presenting.server) {
                const int sent_bits = way == "window" && depth > 16 ? 32 : 16;
                EXPECT_EQ(server_scaling_upload(presenting.server).bits_per_pixel, sent_bits)
                    << depth << " bits, " << path;
                EXPECT_EQ(server_scaling_upload(presenting.server).shared,
                          std::getenv("ZIB_EXPECT_SHARED") != nullptr)
                    << depth << " bits, " << path;
            }
            present_canvas(canvas, screen, presenting);
            EXPECT_EQ(first_difference(expected), "")
                << depth << " bits, scale " << scale << ", " << path;
            stop_presenting(presenting);
            stop_presenting(presenting);
        }
        destroy_bitmap(expected);
    }
    unsetenv("ZIB_PRESENT");
    EXPECT_GT(tried, 2) << "the screen holds too few scales to tell";
    destroy_bitmap(canvas);
}
