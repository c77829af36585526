// Presenting: where the picture goes on screens of several sizes, and the enlarged picture equal,
// pixel for pixel, to the library's stretch_blit at 16 bits blitted onto the target's depth.
#include "app/present.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

// One screen rectangle, whose corner may lie off the origin, and the place the picture should get
// on it. The expected x and y count only when the expected scale is above 0.
struct place_case {
    int x, y, width, height;
    picture_place expected;
};

TEST(PlacePicture, TakesTheLargestWholeScaleAndCentresItRoundingDown)
{
    // On 1366x768 a 320x240 canvas fits three times, 960x720, which leaves (1366 - 960) / 2 = 203
    // and (768 - 720) / 2 = 24. 639x479 has odd remainders, 319 and 239, halved down to 159 and
    // 119. 319 is one pixel too narrow for scale 1, so 0 is expected.
    const place_case cases[] = {
        {0, 0, 640, 480, {0, 0, 2}},          {0, 0, 1366, 768, {203, 24, 3}},
        {0, 0, 1920, 1080, {320, 60, 4}},     {0, 0, 2560, 1440, {320, 0, 6}},
        {0, 0, 3840, 2160, {480, 0, 9}},      {0, 0, 1280, 1024, {0, 32, 4}},
        {0, 0, 320, 240, {0, 0, 1}},          {0, 0, 639, 479, {159, 119, 1}},
        {1920, 0, 1920, 1080, {2240, 60, 4}}, {0, 0, 319, 1000, {159, 500, 0}},
    };
    for (const place_case &c : cases) {
        const picture_place got = place_picture(c.x, c.y, c.width, c.height);
        EXPECT_EQ(got.scale, c.expected.scale) << c.width << "x" << c.height << "+" << c.x;
        if (got.scale > 0) {
            EXPECT_EQ(got.x, c.expected.x) << c.width << "x" << c.height << "+" << c.x;
            EXPECT_EQ(got.y, c.expected.y) << c.width << "x" << c.height << "+" << c.x;
        }
    }
}

// Compares row by row through the line pointers, using a's size and depth for both, so b must
// match a in each.
static bool same_pixels(BITMAP *a, BITMAP *b)
{
    // Rounds the depth up to whole bytes, so 15 bits count as 2 and 24 bits as 3.
    const std::size_t bytes = static_cast<std::size_t>(a->w) * ((bitmap_color_depth(a) + 7) / 8);
    for (int y = 0; y < a->h; y++)
        if (std::memcmp(a->line[y], b->line[y], bytes) != 0)
            return false;
    return true;
}

struct enlarge_case {
    int depth, scale;
};

TEST(PresentCanvas, EqualsTheLibrarysStretchBlitAtEveryDepthAndScale)
{
    ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
    // Every 16-bit colour, the mask colour among them, in rows that do not repeat each other.
    BITMAP *canvas = create_bitmap_ex(16, CANVAS_WIDTH, CANVAS_HEIGHT);
    // The factor 7 is odd, so the first 65536 pixels take each 16-bit value exactly once before
    // the sequence wraps.
    for (int y = 0; y < CANVAS_HEIGHT; y++)
        for (int x = 0; x < CANVAS_WIDTH; x++)
            reinterpret_cast<unsigned short *>(canvas->line[y])[x] =
                static_cast<unsigned short>((y * CANVAS_WIDTH + x) * 7);

    const enlarge_case cases[] = {{16, 1}, {16, 2}, {16, 3}, {15, 2}, {24, 1},
                                  {24, 3}, {24, 4}, {32, 1}, {32, 2}, {32, 9}};
    for (const enlarge_case &c : cases) {
        const int width = CANVAS_WIDTH * c.scale, height = CANVAS_HEIGHT * c.scale;
        // A margin on every side, uneven, so that a picture one pixel off shows.
        const picture_place place{5, 3, c.scale};
        BITMAP *target = create_bitmap_ex(c.depth, width + 11, height + 7);
        // Starts white while the expected bitmap starts black, so the test passes only if
        // presenting also blackens the margins.
        clear_to_color(target, makecol_depth(c.depth, 255, 255, 255));
        presenter presenting{};
        ASSERT_TRUE(start_presenting(presenting, target, place));
        present_canvas(canvas, target, presenting);

        // Stretched at the canvas's own depth first, because stretch_blit does not convert between
        // depths; the blit below does the conversion.
        BITMAP *stretched = create_bitmap_ex(16, width, height);
        stretch_blit(canvas, stretched, 0, 0, CANVAS_WIDTH, CANVAS_HEIGHT, 0, 0, width, height);
        BITMAP *expected = create_bitmap_ex(c.depth, width + 11, height + 7);
        clear_to_color(expected, 0);
        blit(stretched, expected, 0, 0, place.x, place.y, width, height);
        EXPECT_TRUE(same_pixels(target, expected)) << c.depth << " bits, scale " << c.scale;

        stop_presenting(presenting);
        destroy_bitmap(expected);
        destroy_bitmap(stretched);
        destroy_bitmap(target);
    }
    destroy_bitmap(canvas);
}
