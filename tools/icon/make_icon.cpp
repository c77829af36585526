// The build's icon maker: one picture source in, one square PNG with transparency out.
//   make_icon PALETTE SOURCE SIDE OUT.png
#include "tools/icon/icon.h"

#include <allegro.h>
#include <loadpng.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

enum { ICON_MAX_SIDE = 1024 };

// A 32-bit bitmap is written by the PNG add-on as RGBA, its alpha taken from the pixels. The
// file is written aside and moved in, so a failed run never leaves half an icon behind.
static bool save_icon(const icon_image &icon, const std::string &path)
{
    BITMAP *bmp = create_bitmap_ex(32, icon.side, icon.side);
    if (!bmp)
        return false;
    for (int y = 0; y < icon.side; y++) {
        for (int x = 0; x < icon.side; x++) {
            std::uint32_t argb = icon.pixels[y * icon.side + x];
            putpixel(bmp, x, y,
                     makeacol32((argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF, argb >> 24));
        }
    }
    const std::string part = path + ".part";
    bool saved = save_png(part.c_str(), bmp, nullptr) == 0;
    destroy_bitmap(bmp);
    if (saved && std::rename(part.c_str(), path.c_str()) == 0)
        return true;
    std::remove(part.c_str());
    return false;
}

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: make_icon PALETTE SOURCE SIDE OUT.png\n");
        return 2;
    }
    char *end = nullptr;
    long side = std::strtol(argv[3], &end, 10);
    if (*argv[3] == '\0' || *end != '\0' || side < 1 || side > ICON_MAX_SIDE) {
        std::fprintf(stderr, "make_icon: the side must be a number from 1 to %d\n", ICON_MAX_SIDE);
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "make_icon: the library did not start\n");
        return 1;
    }

    picture source;
    if (!read_icon_source(argv[1], argv[2], source))
        return 1;
    if (!save_icon(make_icon_image(source, static_cast<int>(side)), argv[4])) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[4]);
        return 1;
    }
    return 0;
}
END_OF_MAIN()
