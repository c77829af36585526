// Turns a decoded picture into a square icon: its opaque part, enlarged by pixel repetition.
#pragma once

#include "tools/pictures/picture_source.h"

#include <cstdint>
#include <vector>

// A square picture with transparency: side * side pixels, row by row, packed as 0xAARRGGBB;
// a pixel is either fully opaque or fully transparent (0).
struct icon_image {
    int side = 0;
    std::vector<std::uint32_t> pixels;
};

// Called by make_icon and the tests on their one thread: the smallest box around the picture's
// non-pink pixels, scaled as a whole until its longer side fills side, and centred on a
// transparent square. Each picture pixel becomes a block of repeated pixels; where side is not a
// multiple of the box's longer side the blocks differ by one, and a box larger than the icon
// keeps every n-th pixel instead. A picture with no opaque pixel gives a transparent square.
icon_image make_icon_image(const picture &source, int side);

// Called by the icon makers on their one thread: the picture source at source_path in the colours
// of the palette at palette_path. False, with one line on standard error naming the file and
// what is wrong with it, when either cannot be read.
bool read_icon_source(const char *palette_path, const char *source_path, picture &source);
