// Writes the small pictures and the block of bytes that the robustness tests' own datafiles hold.
#include "content/scene_objects.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <string>

namespace
{

// Sizes that differ from object to object, so a size field moved to a neighbour's never fits.
void write_picture(const std::string &path, int width, int height, int seed)
{
    BITMAP *picture = create_bitmap_ex(24, width, height);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            bool pink = (x + y + seed) % 5 == 0;
            int c = pink ? makecol24(255, 0, 255)
                         : makecol24(x * 23 + seed * 9, y * 17 + seed * 5, (x ^ y) * 31);
            putpixel(picture, x, y, c);
        }
    }
    save_bmp(path.c_str(), picture, nullptr);
    destroy_bitmap(picture);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::printf("usage: robust_make_bitmaps output-directory\n");
        return 1;
    }
    install_allegro(SYSTEM_NONE, &errno, atexit);
    std::string dir = argv[1];
    for (int n = 0; n < SCENE_OBJECTS; n++) {
        char name[16];
        std::snprintf(name, sizeof name, "/b%02d.bmp", n);
        write_picture(dir + name, 3 + n % 7, 2 + n % 4 + n / 7, n);
    }
    write_picture(dir + "/n0.bmp", 5, 3, 40);
    write_picture(dir + "/n1.bmp", 2, 6, 41);
    write_picture(dir + "/pal.bmp", 4, 4, 42);
    std::FILE *blob = std::fopen((dir + "/blob.bin").c_str(), "wb");
    if (!blob)
        return 1;
    for (int i = 0; i < 300; i++)
        std::fputc(i * 7 % 256, blob);
    std::fclose(blob);
    return 0;
}
END_OF_MAIN()
