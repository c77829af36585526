// The build's window icon maker: one picture source in, a C++ source of _NET_WM_ICON's
// contents out, in the sizes window managers show most (16, 32 and 64 pixels square).
//   make_window_icon PALETTE SOURCE OUT.cpp
#include "tools/icon/icon.h"

#include <cstdio>
#include <string>

static const int sides[] = {16, 32, 64};

// Written aside and moved in, so a failed run never leaves half a file behind.
static bool write_icon_source(const picture &source, const std::string &path)
{
    const std::string part = path + ".part";
    FILE *out = std::fopen(part.c_str(), "w");
    if (!out)
        return false;
    std::fprintf(out, "// Drawn by make_window_icon; rebuilt with the build.\n"
                      "#include \"platform/linux/window_icon.h\"\n\n"
                      "const long window_icon[] = {\n");
    long longs = 0;
    for (int side : sides) {
        const icon_image icon = make_icon_image(source, side);
        std::fprintf(out, "    %d, %d,\n", side, side);
        for (std::size_t i = 0; i < icon.pixels.size(); i++)
            std::fprintf(out, "%s0x%08lx,%s", i % 8 ? " " : "    ",
                         static_cast<unsigned long>(icon.pixels[i]), i % 8 == 7 ? "\n" : "");
        longs += 2 + static_cast<long>(icon.pixels.size());
    }
    std::fprintf(out, "};\nconst int window_icon_longs = %ld;\n", longs);
    const bool written = std::fclose(out) == 0;
    if (written && std::rename(part.c_str(), path.c_str()) == 0)
        return true;
    std::remove(part.c_str());
    return false;
}

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: make_window_icon PALETTE SOURCE OUT.cpp\n");
        return 2;
    }
    picture source;
    if (!read_icon_source(argv[1], argv[2], source))
        return 1;
    if (!write_icon_source(source, argv[3])) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[3]);
        return 1;
    }
    return 0;
}
