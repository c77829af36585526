// Reads the pictures' text sources: a legend of colours, then one character per pixel.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// A source file is read line by line:
//   # any comment                  ignored, as are empty lines
//   = c red green blue [name]      a colour for the character c, before the first row
//   ..ooSSo..                      one row of pixels, one character each; all rows equally wide
// The shared palette file holds legend lines only; a picture may add characters of its own but
// never redefine one. Pink (255, 0, 255) is the transparent background.

// One colour per character, packed as 0xRRGGBB.
using picture_palette = std::map<char, std::uint32_t>;

// A decoded picture: width * height colours, row by row from the top.
struct picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;
};

enum : std::uint32_t { PICTURE_TRANSPARENT = 0xFF00FF };
enum { PICTURE_MAX_SIDE = 1024, PICTURE_SOURCE_MAX_BYTES = 1 << 20 };

// Called by make_pictures and make_icon on their one thread: the whole text of a palette or
// picture source, a plain file of at most PICTURE_SOURCE_MAX_BYTES. False when it cannot be read.
bool read_source_text(const char *path, std::string &text);

// Called by make_pictures, make_icon and the tests on their one thread: adds the legend lines of
// text to palette. On a fault returns false and sets error to "line N: what is wrong".
bool read_palette(const std::string &text, picture_palette &palette, std::string &error);

// Called by make_pictures, make_icon and the tests on their one thread: decodes a picture source,
// whose legend lines extend shared (without changing it). On a fault returns false and sets error.
bool read_picture(const std::string &text, const picture_palette &shared, picture &out,
                  std::string &error);

// True for a colour other than pink itself that the 16-bit conversion would turn into the
// transparent mask colour, and that therefore may not appear in a picture.
bool colour_turns_transparent(std::uint32_t rgb);
