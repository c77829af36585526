// Draws the pictures of the small datafiles that the tests and benchmarks load in place of the
// scene's own; tools/datafile/CMakeLists.txt packs them.
//
// Usage: make_fixture_data <output folder>
//
// Writes objNN.bmp (the fixture picture of scene object NN at 24 bits, one colour on pink),
// depth24_NN.bmp and depth8_NN.bmp (fixture_depth_sprite at 24 and 8 bits, pink as index 0 at
// 8) for every scene object, and extra.bin, a block of bytes that is not a picture. The geometry
// and colours of every picture are in tools/datafile/fixture_layout.h.
#include "tools/datafile/fixture_layout.h"

#include <allegro.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

static std::string series_file(const char *series, int n)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%02d.bmp", series, n);
    return name;
}

// A picture at 24 bits: pink everywhere but its painted rectangle.
static bool save_image_24(const fs::path &path, const fixture_image &image)
{
    set_color_depth(24);
    BITMAP *bmp = create_bitmap(image.width, image.height);
    if (!bmp)
        return false;
    clear_to_color(bmp, makecol(255, 0, 255));
    rectfill(bmp, image.opaque_x, image.opaque_y, image.opaque_x + image.opaque_width - 1,
             image.opaque_y + image.opaque_height - 1, makecol(image.r, image.g, image.b));
    bool saved = save_bmp(path.c_str(), bmp, nullptr) == 0;
    destroy_bitmap(bmp);
    return saved;
}

// The same picture at 8 bits: index 0 (pink in the file's palette) around index 1.
static bool save_image_8(const fs::path &path, const fixture_image &image)
{
    PALETTE palette;
    for (int i = 0; i < PAL_SIZE; i++)
        palette[i].r = palette[i].g = palette[i].b = 0;
    palette[0].r = 63;
    palette[0].b = 63;
    palette[1].r = image.r / 4;
    palette[1].g = image.g / 4;
    palette[1].b = image.b / 4;
    set_color_depth(8);
    BITMAP *bmp = create_bitmap(image.width, image.height);
    if (!bmp)
        return false;
    clear_to_color(bmp, 0);
    rectfill(bmp, image.opaque_x, image.opaque_y, image.opaque_x + image.opaque_width - 1,
             image.opaque_y + image.opaque_height - 1, 1);
    bool saved = save_bmp(path.c_str(), bmp, palette) == 0;
    destroy_bitmap(bmp);
    return saved;
}

static bool save_sources(const fs::path &src)
{
    for (int n = 0; n < SCENE_OBJECTS; n++) {
        if (!save_image_24(src / series_file("obj", n), fixture_object(n)) ||
            !save_image_24(src / series_file("depth24_", n), fixture_depth_sprite) ||
            !save_image_8(src / series_file("depth8_", n), fixture_depth_sprite))
            return false;
    }
    FILE *extra = std::fopen((src / "extra.bin").c_str(), "wb");
    if (!extra)
        return false;
    bool written = std::fputs("not a picture\n", extra) >= 0;
    return std::fclose(extra) == 0 && written;
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_fixture_data <output folder>\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "make_fixture_data: cannot start Allegro\n");
        return 1;
    }
    fs::path src = argv[1];
    std::error_code error;
    fs::create_directories(src, error);
    if (error) {
        std::fprintf(stderr, "make_fixture_data: cannot create %s\n", src.c_str());
        return 1;
    }
    if (!save_sources(src)) {
        std::fprintf(stderr, "make_fixture_data: cannot write the pictures into %s\n", src.c_str());
        return 1;
    }
    return 0;
}
END_OF_MAIN()
