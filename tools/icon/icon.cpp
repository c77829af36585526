// Scaling a picture's opaque part onto a square transparent icon.
#include "tools/icon/icon.h"

#include <algorithm>
#include <cstdio>
#include <string>

// Crops a picture to the box around its non-pink pixels and resamples that box onto the icon,
// going through icon pixels and looking up the picture pixel behind each, so enlarging leaves no
// gaps. read_icon_source provides the picture, decoding the palette first because the picture's
// rows are resolved against it. Neither function keeps state between calls.
icon_image make_icon_image(const picture &source, int side)
{
    icon_image icon;
    icon.side = side;
    icon.pixels.assign(static_cast<std::size_t>(side) * side, 0);

    // The box starts inside out, so the first opaque pixel sets all four edges, and right stays -1
    // only if there is none.
    int left = source.width, top = source.height, right = -1, bottom = -1;
    for (int y = 0; y < source.height; y++) {
        for (int x = 0; x < source.width; x++) {
            if (source.pixels[y * source.width + x] == PICTURE_TRANSPARENT)
                continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    if (right < 0)
        return icon;

    // Both directions share one scale, side / longest, so the figure keeps its proportions; each
    // icon pixel takes the picture pixel that its position falls on.
    const int width = right - left + 1, height = bottom - top + 1;
    const int longest = std::max(width, height);
    // A 20x40 box on side 16 becomes 8x16 with offset_x 4. A 1x40 box would round to width 0,
    // hence the minimum of 1.
    const int scaled_width = std::max(1, width * side / longest);
    const int scaled_height = std::max(1, height * side / longest);
    const int offset_x = (side - scaled_width) / 2, offset_y = (side - scaled_height) / 2;
    for (int y = 0; y < scaled_height; y++) {
        const int source_y = top + y * longest / side;
        for (int x = 0; x < scaled_width; x++) {
            const int source_x = left + x * longest / side;
            const std::uint32_t rgb = source.pixels[source_y * source.width + source_x];
            if (rgb != PICTURE_TRANSPARENT)
                icon.pixels[(offset_y + y) * side + offset_x + x] = 0xFF000000u | rgb;
        }
    }
    return icon;
}

bool read_icon_source(const char *palette_path, const char *source_path, picture &source)
{
    std::string text, error;
    picture_palette palette;
    // Only the decoders fill error, so an empty one means the file itself could not be read.
    if (!read_source_text(palette_path, text) || !read_palette(text, palette, error)) {
        std::fprintf(stderr, "%s: %s\n", palette_path,
                     error.empty() ? "cannot be read" : error.c_str());
        return false;
    }
    error.clear();
    if (!read_source_text(source_path, text) || !read_picture(text, palette, source, error)) {
        std::fprintf(stderr, "%s: %s\n", source_path,
                     error.empty() ? "cannot be read" : error.c_str());
        return false;
    }
    return true;
}
