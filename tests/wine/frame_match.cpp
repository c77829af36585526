// Finds the pass of the piece that a screenshot shows, by drawing the passes headless from a
// fresh start exactly as the main loop does and comparing the presented 640x480 at 16 bits.
// A screenshot may be taken while a present is under way, so a tear between two consecutive
// passes (the pixels before some point from one, the rest from the other) also counts.
//   frame_match ZIBDATA_DAT SCREEN_XWD MAX_PASSES
// prints "pass N", "tear N/N+1" or "no match (closest pass N, K pixels differ)", exit 0 on a match.
#include "app/present.h"
#include "scene/assets.h"
#include "scene/scene_pass.h"
#include "tests/e2e/xwd.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

// A pixel as its 5-6-5 bits, whichever way the screen lays them out.
static int rgb565(int r, int g, int b)
{
    return (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
}

// One colour of a screenshot pixel, scaled to 8 bits.
static int from_mask(std::uint32_t pixel, std::uint32_t mask)
{
    if (!mask)
        return 0;
    int shift = 0;
    while (!(mask >> shift & 1))
        shift++;
    return static_cast<int>(((pixel & mask) >> shift) * 255 / (mask >> shift));
}

// Where a drawn pass first and last differs from the screenshot, in raster order; first is -1
// when they are equal.
struct difference {
    long first = -1, last = -1, count = 0;
};

int main(int argc, char **argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: frame_match ZIBDATA_DAT SCREEN_XWD MAX_PASSES\n");
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)),
                                     std::istreambuf_iterator<char>());
    xwd_image image;
    if (const char *problem = read_xwd(bytes, image)) {
        std::printf("%s: %s\n", argv[2], problem);
        return 2;
    }
    if (image.width < SCREEN_WIDTH || image.height < SCREEN_HEIGHT) {
        std::printf("%s: smaller than the piece\n", argv[2]);
        return 2;
    }
    std::vector<int> screen;
    screen.reserve(SCREEN_WIDTH * SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            std::uint32_t p = xwd_pixel(image, x, y);
            screen.push_back(rgb565(from_mask(p, image.red_mask), from_mask(p, image.green_mask),
                                    from_mask(p, image.blue_mask)));
        }
    }

    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "frame_match: the library did not start\n");
        return 2;
    }
    set_color_depth(16);
    scene_data_status status;
    DATAFILE *scene_data = load_scene_data(argv[1], status);
    if (!scene_data) {
        std::fprintf(stderr, "%s: not a scene datafile of %d bitmaps\n", argv[1], SCENE_OBJECTS);
        return 2;
    }
    BITMAP *canvas = create_bitmap(CANVAS_WIDTH, CANVAS_HEIGHT);
    BITMAP *target = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);

    scene_state scene;
    start_scene(scene);

    const int max_passes = std::atoi(argv[3]);
    difference previous, closest;
    int closest_pass = 0;
    for (int pass = 1; pass <= max_passes; pass++) {
        draw_scene_pass(canvas, scene, scene_data);
        present_canvas(canvas, target);

        difference now;
        long at = 0;
        for (int y = 0; y < SCREEN_HEIGHT; y++) {
            for (int x = 0; x < SCREEN_WIDTH; x++, at++) {
                int c = getpixel(target, x, y);
                if (rgb565(getr16(c), getg16(c), getb16(c)) != screen[at]) {
                    if (now.first < 0)
                        now.first = at;
                    now.last = at;
                    now.count++;
                }
            }
        }
        if (now.first < 0) {
            std::printf("pass %d\n", pass);
            return 0;
        }
        // Torn either way: the earlier pass above the later, or the later above the earlier.
        if (pass > 1 && (previous.last < now.first || now.last < previous.first)) {
            std::printf("tear %d/%d\n", pass - 1, pass);
            return 0;
        }
        if (closest_pass == 0 || now.count < closest.count) {
            closest = now;
            closest_pass = pass;
        }
        previous = now;
    }
    std::printf("no match (closest pass %d, %ld pixels differ)\n", closest_pass, closest.count);
    return 1;
}
END_OF_MAIN()
