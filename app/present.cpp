// Presents the canvas enlarged by repeating pixels: each canvas row converted once, widened, and
// the widened row repeated down a strip that goes to the target in one blit.
#include "app/present.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

picture_place place_picture(int x, int y, int width, int height)
{
    const int scale = std::max(0, std::min(width / CANVAS_WIDTH, height / CANVAS_HEIGHT));
    return {x + (width - CANVAS_WIDTH * scale) / 2, y + (height - CANVAS_HEIGHT * scale) / 2,
            scale};
}

bool start_presenting(presenter &presenting, BITMAP *target, picture_place place)
{
    const int depth = bitmap_color_depth(target);
    presenting.place = place;
    presenting.row = create_bitmap_ex(depth, CANVAS_WIDTH, 1);
    presenting.strip = create_bitmap_ex(depth, CANVAS_WIDTH * place.scale, place.scale);
    if (!presenting.row || !presenting.strip) {
        stop_presenting(presenting);
        return false;
    }
    clear_bitmap(target);
    return true;
}

void stop_presenting(presenter &presenting)
{
    if (presenting.row)
        destroy_bitmap(presenting.row);
    if (presenting.strip)
        destroy_bitmap(presenting.strip);
    presenting.row = presenting.strip = nullptr;
}

// A pixel of a 24-bit bitmap, copied as its three bytes.
struct pixel24 {
    unsigned char bytes[3];
};

template <typename pixel> static void widen_row(const void *from, void *to, int scale)
{
    const pixel *in = static_cast<const pixel *>(from);
    pixel *out = static_cast<pixel *>(to);
    for (int x = 0; x < CANVAS_WIDTH; x++)
        for (int i = 0; i < scale; i++)
            *out++ = in[x];
}

extern "C" void present_canvas(BITMAP *canvas, BITMAP *target, const presenter &presenting)
{
    const picture_place &place = presenting.place;
    BITMAP *row = presenting.row, *strip = presenting.strip;
    const int width = CANVAS_WIDTH * place.scale;
    const int depth = bitmap_color_depth(strip);
    const std::size_t strip_bytes = static_cast<std::size_t>(width) * ((depth + 7) / 8);
    // Held once for the whole picture: on Windows a lock of the surface, on X of the display.
    acquire_bitmap(target);
    for (int y = 0; y < CANVAS_HEIGHT; y++) {
        // The library's own conversion from 16 bits; a plain copy when the depths match.
        blit(canvas, row, 0, y, 0, 0, CANVAS_WIDTH, 1);
        switch (depth) {
        case 8:
            widen_row<std::uint8_t>(row->line[0], strip->line[0], place.scale);
            break;
        case 15:
        case 16:
            widen_row<std::uint16_t>(row->line[0], strip->line[0], place.scale);
            break;
        case 24:
            widen_row<pixel24>(row->line[0], strip->line[0], place.scale);
            break;
        default:
            widen_row<std::uint32_t>(row->line[0], strip->line[0], place.scale);
            break;
        }
        for (int i = 1; i < place.scale; i++)
            std::memcpy(strip->line[i], strip->line[0], strip_bytes);
        blit(strip, target, 0, 0, place.x, place.y + y * place.scale, width, place.scale);
    }
    release_bitmap(target);
}
