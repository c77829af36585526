// Where the two dancers' layers land, which covers which, and where the roaming dancer may go.
#include "scene_support.h"

#include "scene/dancers.h"
#include "scene/random_stream.h"
#include "tools/datafile/fixture_layout.h"

#include <algorithm>

// The first pixel of a colour in reading order, or (-1, -1).
static std::pair<int, int> first_pixel_of(BITMAP *canvas, int colour)
{
    for (int y = 0; y < canvas->h; y++)
        for (int x = 0; x < canvas->w; x++)
            if (pixel(canvas, x, y) == colour)
                return {x, y};
    return {-1, -1};
}

TEST(SceneDancers, HomeDancerLayersLandInOrder)
{
    struct dancer_case {
        int pose[POSE_LAYERS];
        placement layers[POSE_LAYERS]; // layers 1 to 5, in drawing order
    };
    const dancer_case cases[] = {
        {{0, 0, 0, 0, 0}, {{7, 64, 96}, {15, 54, 96}, {11, 64, 128}, {19, 64, 128}, {4, 72, 48}}},
        {{3, 3, 3, 3, 2}, {{10, 64, 96}, {18, 54, 96}, {14, 64, 128}, {22, 64, 128}, {6, 72, 48}}},
    };
    DATAFILE *data = fixture_data("complete.dat");
    ASSERT_TRUE(data);
    bitmap_ptr canvas = make_canvas();
    for (const dancer_case &c : cases) {
        clear_bitmap(canvas.get());
        draw_dancer(canvas.get(), data, c.pose, HOME_ANCHOR);
        picture expected;
        for (const placement &layer : c.layers) {
            // The fixture keeps every layer's top-left painted pixel in sight.
            const fixture_image image = fixture_object(layer.object);
            std::pair<int, int> at = {layer.x + image.opaque_x, layer.y + image.opaque_y};
            EXPECT_EQ(first_pixel_of(canvas.get(), object_colour(layer.object)), at)
                << "object " << layer.object;
            paint_object(expected, layer.object, layer.x, layer.y);
        }
        // Painted in drawing order, so where layers overlap the later one must show.
        EXPECT_TRUE(canvas_matches(canvas.get(), expected))
            << "pose of object " << c.layers[0].object;
    }
}

// The roaming dancer goes where the stream's next draw puts it, drawn after the home dancer.
TEST(SceneDancers, RoamingDancerFollowsTheHomeDancer)
{
    DATAFILE *data = fixture_data("complete.dat");
    ASSERT_TRUE(data);
    bitmap_ptr canvas = make_canvas();
    const int pose[POSE_LAYERS] = {1, 2, 0, 1, 2};
    const std::vector<int> draws = model_draws(20000);
    // The ends of the range, and one anchor close enough to the home dancer to overlap it.
    for (int anchor : {50, 249, 70}) {
        auto found = std::find_if(draws.begin(), draws.end(),
                                  [&](int draw) { return draw % 200 + 50 == anchor; });
        ASSERT_NE(found, draws.end()) << "anchor " << anchor;
        reset_scene_rand();
        for (auto skipped = draws.begin(); skipped != found; ++skipped)
            scene_rand();
        clear_bitmap(canvas.get());
        draw_dancers(canvas.get(), data, pose, pick_roaming_anchor());

        picture expected, reversed;
        paint_dancer(expected, pose, HOME_ANCHOR);
        paint_dancer(expected, pose, anchor);
        EXPECT_TRUE(canvas_matches(canvas.get(), expected)) << "anchor " << anchor;
        if (anchor == 70) {
            paint_dancer(reversed, pose, anchor);
            paint_dancer(reversed, pose, HOME_ANCHOR);
            EXPECT_NE(reversed.pixels, expected.pixels) << "the overlap must tell the order";
        }
    }
}

// Over many frames the dancers reach exactly from the roaming layer 2 at anchor 50 (x = 40) to
// the roaming layer 5 at anchor 249 (its last painted column, x = 280).
TEST(SceneDancers, RoamingDancerStaysWithinItsRange)
{
    DATAFILE *data = fixture_data("complete.dat");
    ASSERT_TRUE(data);
    bitmap_ptr canvas = make_canvas();
    const int pose[POSE_LAYERS] = {0, 0, 0, 0, 0};
    reset_scene_rand();
    for (int frame = 0; frame < 3000; frame++)
        draw_dancers(canvas.get(), data, pose, pick_roaming_anchor());
    int left = 320, right = -1;
    for (int y = 0; y < 240; y++) {
        for (int x = 0; x < 320; x++) {
            if (pixel(canvas.get(), x, y) != 0) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    EXPECT_EQ(left, 40);
    EXPECT_EQ(right, 249 + 8 + fixture_object(4).opaque_x + fixture_object(4).opaque_width - 1);
}
