// How stored images reach the scene: transparency by stored depth, and the completeness check.
#include "scene_support.h"

#include "scene/assets.h"
#include "tools/datafile/fixture_layout.h"

#include <string>

// Fixture datafiles are taken through drawing, the completeness check and the full load. The first
// test draws a file's first object over a coloured canvas and compares each pixel of its rectangle
// with the known opaque part. The second passes already loaded data to the completeness check
// alone, and the third starts from a path and expects status and returned pointer to agree. Data
// from fixture_data is shared for the whole process and must not be unloaded here, while the third
// test unloads what it loads itself.
TEST(SceneAssets, TransparencyFollowsTheStoredDepth)
{
    struct depth_case {
        const char *file;
        bool background_shows;
    };
    const depth_case cases[] = {{"depth24.dat", true}, {"depth8.dat", false}};
    const fixture_image &sprite = fixture_depth_sprite;
    const int sprite_x = 100, sprite_y = 50;
    bitmap_ptr canvas = make_canvas();
    const int backdrop = makecol(40, 200, 120);
    for (const depth_case &c : cases) {
        DATAFILE *data = fixture_data(c.file);
        ASSERT_TRUE(data) << c.file;
        BITMAP *image = static_cast<BITMAP *>(data[0].dat);
        // Both images must arrive at 16 bits, so the bitmap's depth no longer tells them apart and
        // only the drawn pixels can.
        ASSERT_EQ(bitmap_color_depth(image), 16) << c.file;
        // The canvas serves both cases, so the backdrop is laid again to remove the previous
        // sprite.
        clear_to_color(canvas.get(), backdrop);
        draw_sprite(canvas.get(), image, sprite_x, sprite_y);
        for (int j = 0; j < sprite.height; j++) {
            for (int i = 0; i < sprite.width; i++) {
                bool painted = i >= sprite.opaque_x && i < sprite.opaque_x + sprite.opaque_width &&
                               j >= sprite.opaque_y && j < sprite.opaque_y + sprite.opaque_height;
                int shown = pixel(canvas.get(), sprite_x + i, sprite_y + j);
                // Only the case that lets the background show pins the exact colour; the other
                // merely requires every pixel of the rectangle to hide the backdrop.
                if (painted && c.background_shows)
                    EXPECT_EQ(shown, makecol(sprite.r, sprite.g, sprite.b)) << c.file;
                else if (painted || !c.background_shows)
                    EXPECT_NE(shown, backdrop) << c.file << " at " << i << ", " << j;
                else
                    EXPECT_EQ(shown, backdrop) << c.file << " at " << i << ", " << j;
            }
        }
    }
}

TEST(SceneAssets, CompleteOnlyWithTheScenesBitmaps)
{
    struct file_case {
        const char *file;
        bool complete;
    };
    // depth8.dat counts as complete although its images are expected to cover the background:
    // completeness does not depend on transparency.
    const file_case cases[] = {
        {"complete.dat", true}, {"extras.dat", true},     {"depth8.dat", true},
        {"short.dat", false},   {"nonbitmap.dat", false},
    };
    for (const file_case &c : cases) {
        DATAFILE *data = fixture_data(c.file);
        ASSERT_TRUE(data) << c.file;
        EXPECT_EQ(scene_data_is_complete(data), c.complete) << c.file;
    }
}

// Start-up's one call tells a file the loader must not see from one that lacks the bitmaps.
TEST(SceneAssets, LoadingSaysWhichFailureHappened)
{
    struct load_case {
        const char *file;
        scene_data_status status;
    };
    const load_case cases[] = {
        {"complete.dat", SCENE_DATA_LOADED},        {"extras.dat", SCENE_DATA_LOADED},
        {"short.dat", SCENE_DATA_NOT_BITMAPS},      {"nonbitmap.dat", SCENE_DATA_NOT_BITMAPS},
        {"src/extra.bin", SCENE_DATA_NOT_LOADABLE}, {"no such file.dat", SCENE_DATA_NOT_LOADABLE},
    };
    // This test bypasses fixture_data, which would otherwise start the library.
    start_allegro_headless();
    for (const load_case &c : cases) {
        std::string path = std::string(ZIB_FIXTURE_DIR) + "/" + c.file;
        scene_data_status status;
        DATAFILE *data = load_scene_data(path.c_str(), status);
        EXPECT_EQ(status, c.status) << c.file;
        // A null pointer is expected for both kinds of failure, so only the status separates them.
        EXPECT_EQ(data != nullptr, c.status == SCENE_DATA_LOADED) << c.file;
        if (data)
            unload_datafile(data);
    }
}
