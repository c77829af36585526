// The build's picture maker: text sources in, one 24-bit BMP per picture out.
//   make_pictures PALETTE OUT_DIR SOURCE...
// The n-th source becomes OUT_DIR/oNN.bmp (o00.bmp, o01.bmp, ...), so that the datafile packer
// keeps them in the order given.
#include "tools/pictures/picture_source.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>

// Decodes one palette, then turns each picture source into a BMP, one at a time and in argument
// order. main reads and decodes a source into a fresh picture, and save_picture copies that into a
// temporary bitmap and writes it. The first failure ends the run with status 1, leaving the
// pictures already written in place.
static bool save_picture(const picture &p, const std::string &path)
{
    BITMAP *bmp = create_bitmap_ex(24, p.width, p.height);
    if (!bmp)
        return false;
    for (int y = 0; y < p.height; y++) {
        for (int x = 0; x < p.width; x++) {
            // The decoder packs exactly three bytes per colour, so red needs no mask after the
            // shift.
            std::uint32_t rgb = p.pixels[y * p.width + x];
            putpixel(bmp, x, y, makecol24(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF));
        }
    }
    bool saved = save_bmp(path.c_str(), bmp, nullptr) == 0;
    destroy_bitmap(bmp);
    return saved;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: make_pictures PALETTE OUT_DIR SOURCE...\n");
        return 2;
    }
    // SYSTEM_NONE starts Allegro without a display, which is enough for memory bitmaps and BMP
    // files.
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "make_pictures: the library did not start\n");
        return 1;
    }

    std::string text, error;
    picture_palette palette;
    if (!read_source_text(argv[1], text)) {
        std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
        return 1;
    }
    if (!read_palette(text, palette, error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], error.c_str());
        return 1;
    }

    // Sources start at argv[3], so n - 3 numbers them from zero: argv[5] becomes o02.bmp.
    for (int n = 3; n < argc; n++) {
        picture p;
        if (!read_source_text(argv[n], text)) {
            std::fprintf(stderr, "%s: cannot be read\n", argv[n]);
            return 1;
        }
        if (!read_picture(text, palette, p, error)) {
            std::fprintf(stderr, "%s: %s\n", argv[n], error.c_str());
            return 1;
        }
        char name[32];
        std::snprintf(name, sizeof name, "/o%02d.bmp", n - 3);
        std::string path = std::string(argv[2]) + name;
        if (!save_picture(p, path)) {
            std::fprintf(stderr, "%s: cannot be written\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
END_OF_MAIN()
