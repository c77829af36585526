// Presents the canvas enlarged by repeating pixels: through the display's server where it scales
// pictures, else each canvas row converted and widened in one go through a table of every 16-bit
// colour, and the widened row repeated down a strip that goes to the target in one blit.
#include "app/present.h"

#include "platform/library_threads.h"
#include "platform/standard_streams.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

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
    presenting.server = nullptr;
    presenting.colours = create_bitmap_ex(depth, 256, 256);
    presenting.strip = create_bitmap_ex(depth, CANVAS_WIDTH * place.scale, place.scale);
    BITMAP *every_colour = create_bitmap_ex(16, 256, 256);
    if (!presenting.colours || !presenting.strip || !every_colour) {
        if (every_colour)
            destroy_bitmap(every_colour);
        stop_presenting(presenting);
        return false;
    }
    // Colour c at row c / 256, column c % 256, converted by the library's own blit.
    for (int c = 0; c < 65536; c++)
        reinterpret_cast<std::uint16_t *>(every_colour->line[c >> 8])[c & 255] =
            static_cast<std::uint16_t>(c);
    blit(every_colour, presenting.colours, 0, 0, 0, 0, 256, 256);
    destroy_bitmap(every_colour);
    clear_bitmap(target);
    std::string reason;
    presenting.server = start_server_scaling(target, presenting.colours, CANVAS_WIDTH,
                                             CANVAS_HEIGHT, place.x, place.y, place.scale, reason);
    // Said once, at start-up, and not again at every change of the screen.
    if (!reason.empty() && !presenting.fallback_said) {
        presenting.fallback_said = true;
        const std::string line = "zib: the picture is enlarged on the processor: " + reason + "\n";
        write_standard_stream(2, line.data(), line.size());
    }
    return true;
}

void stop_presenting(presenter &presenting)
{
    stop_server_scaling(presenting.server);
    presenting.server = nullptr;
    if (presenting.colours)
        destroy_bitmap(presenting.colours);
    if (presenting.strip)
        destroy_bitmap(presenting.strip);
    presenting.colours = presenting.strip = nullptr;
}

// A pixel of a 24-bit bitmap, copied as its three bytes.
struct pixel24 {
    unsigned char bytes[3];
};

// One canvas row, each pixel looked up in the table of colours and written scale times.
template <typename pixel>
static void widen_row(const void *from, BITMAP *colours, void *to, int scale)
{
    const std::uint16_t *in = static_cast<const std::uint16_t *>(from);
    pixel *out = static_cast<pixel *>(to);
    for (int x = 0; x < CANVAS_WIDTH; x++) {
        const pixel p = reinterpret_cast<const pixel *>(colours->line[in[x] >> 8])[in[x] & 255];
        for (int i = 0; i < scale; i++)
            *out++ = p;
    }
}

extern "C" void present_canvas(BITMAP *canvas, BITMAP *target, const presenter &presenting)
{
    if (presenting.server) {
        present_through_server(presenting.server, canvas);
        wake_for_queued_events();
        return;
    }
    const picture_place &place = presenting.place;
    BITMAP *colours = presenting.colours, *strip = presenting.strip;
    const int width = CANVAS_WIDTH * place.scale;
    const int depth = bitmap_color_depth(strip);
    const std::size_t strip_bytes = static_cast<std::size_t>(width) * ((depth + 7) / 8);
    // Held once for the whole picture: on Windows a lock of the surface, on X of the display.
    acquire_bitmap(target);
    for (int y = 0; y < CANVAS_HEIGHT; y++) {
        const void *from = canvas->line[y];
        switch (depth) {
        case 8:
            widen_row<std::uint8_t>(from, colours, strip->line[0], place.scale);
            break;
        case 15:
        case 16:
            widen_row<std::uint16_t>(from, colours, strip->line[0], place.scale);
            break;
        case 24:
            widen_row<pixel24>(from, colours, strip->line[0], place.scale);
            break;
        default:
            widen_row<std::uint32_t>(from, colours, strip->line[0], place.scale);
            break;
        }
        for (int i = 1; i < place.scale; i++)
            std::memcpy(strip->line[i], strip->line[0], strip_bytes);
        blit(strip, target, 0, 0, place.x, place.y + y * place.scale, width, place.scale);
    }
    release_bitmap(target);
    if (target == screen)
        wake_for_queued_events();
}
