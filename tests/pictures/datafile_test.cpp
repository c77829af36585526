// The built zibdata.dat: a bitmap for each picture source in the scene's layout, at 24 bits on
// a pink background.
#include "scene/assets.h"
#include "scene_pictures.h"

#include <gtest/gtest.h>

// The sizes chosen for each run of objects. Every frame of a layer has the same size, and the
// layers at row 128 end above the canvas's bottom row 239.
struct object_run {
    const char *what;
    int first, count, width, height;
};
static const object_run runs[] = {
    {"tiles", FIRST_TILE_OBJECT, TILE_OBJECTS, 24, 24},
    {"head", FIRST_HEAD_OBJECT, HEAD_OBJECTS, 65, 72},
    {"body", FIRST_BODY_OBJECT, BODY_OBJECTS, 81, 58},
    {"legs", FIRST_LEGS_OBJECT, LEGS_OBJECTS, 100, 110},
    {"arms", FIRST_ARMS_OBJECT, ARMS_OBJECTS, 101, 70},
    {"skirt", FIRST_SKIRT_OBJECT, SKIRT_OBJECTS, 81, 52},
};

static bool is_pink(int c24)
{
    return getr24(c24) == 255 && getg24(c24) == 0 && getb24(c24) == 255;
}

TEST(ScenePictures, AreTwentyThreeBitmapsAtTwentyFourBitsInTheirSizes)
{
    DATAFILE *raw = load_scene_pictures(0);
    ASSERT_NE(raw, nullptr);
    int objects = 0;
    while (raw[objects].type != DAT_END)
        objects++;
    EXPECT_EQ(objects, SCENE_OBJECTS);
    ASSERT_TRUE(scene_data_is_complete(raw));

    for (const object_run &run : runs) {
        for (int n = run.first; n < run.first + run.count; n++) {
            SCOPED_TRACE(testing::Message() << run.what << ", object " << n);
            BITMAP *bmp = scene_image(raw, n);
            EXPECT_EQ(bitmap_color_depth(bmp), 24);
            EXPECT_EQ(bmp->w, run.width);
            EXPECT_EQ(bmp->h, run.height);
        }
    }
    for (const object_run &run : runs) {
        if (run.first == FIRST_LEGS_OBJECT || run.first == FIRST_SKIRT_OBJECT) {
            EXPECT_LE(128 + run.height, 240) << run.what;
        }
    }
    unload_datafile(raw);
}

TEST(ScenePictures, TilesAreSolidAndFigurePartsStandWhollyOnPink)
{
    DATAFILE *raw = load_scene_pictures(0);
    ASSERT_NE(raw, nullptr);
    ASSERT_TRUE(scene_data_is_complete(raw));
    for (int n = 0; n < SCENE_OBJECTS; n++) {
        SCOPED_TRACE(testing::Message() << "object " << n);
        BITMAP *bmp = scene_image(raw, n);
        int pink = 0, opaque_border = 0;
        for (int y = 0; y < bmp->h; y++) {
            for (int x = 0; x < bmp->w; x++) {
                bool background = is_pink(getpixel(bmp, x, y));
                pink += background;
                bool border = x == 0 || y == 0 || x == bmp->w - 1 || y == bmp->h - 1;
                opaque_border += border && !background;
            }
        }
        if (n >= FIRST_TILE_OBJECT && n < FIRST_TILE_OBJECT + TILE_OBJECTS) {
            EXPECT_EQ(pink, 0) << "a tile fills its whole cell";
        } else {
            // A figure part lies wholly inside its box, so none of it is cut off at the edge,
            // and the box is mostly background.
            EXPECT_EQ(opaque_border, 0);
            EXPECT_GT(pink, bmp->w * bmp->h / 3);
            EXPECT_LT(pink, bmp->w * bmp->h);
        }
    }
    unload_datafile(raw);
}

// Converted to 16 bits as the piece loads them, exactly the pink pixels become transparent.
TEST(ScenePictures, OnlyPinkTurnsTransparentAtSixteenBits)
{
    DATAFILE *raw = load_scene_pictures(0);
    DATAFILE *converted = load_scene_pictures(16);
    ASSERT_NE(raw, nullptr);
    ASSERT_NE(converted, nullptr);
    ASSERT_TRUE(scene_data_is_complete(raw));
    ASSERT_TRUE(scene_data_is_complete(converted));
    for (int n = 0; n < SCENE_OBJECTS; n++) {
        BITMAP *from = scene_image(raw, n);
        BITMAP *to = scene_image(converted, n);
        ASSERT_EQ(bitmap_color_depth(to), 16);
        int wrong = 0;
        for (int y = 0; y < from->h; y++)
            for (int x = 0; x < from->w; x++)
                wrong +=
                    is_pink(getpixel(from, x, y)) != (getpixel(to, x, y) == bitmap_mask_color(to));
        EXPECT_EQ(wrong, 0) << "object " << n;
    }
    unload_datafile(converted);
    unload_datafile(raw);
}
