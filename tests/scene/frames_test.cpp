// Whole passes of the loop from a fresh start: the canvas, pose and field against the model, the
// pose's timing, and one golden frame.
#include "scene_support.h"

#include "scene/dancers.h"
#include "scene/random_stream.h"
#include "scene/scene_pass.h"
#include "scene/tile_field.h"

#include <set>

TEST(SceneFrames, EveryPassMatchesTheModel)
{
    DATAFILE *data = fixture_data("complete.dat");
    ASSERT_TRUE(data);
    bitmap_ptr canvas = make_canvas();
    scene_state run;
    start_scene(run);
    model_scene model;
    model_start(model);
    ASSERT_TRUE(std::equal(run.tile_field, run.tile_field + TILE_FIELD_CELLS, model.tile_field));

    for (int pass = 1; pass <= 61; pass++) {
        int roaming = model_pass(model);
        draw_scene_pass(canvas.get(), run, data);
        ASSERT_TRUE(std::equal(run.pose, run.pose + POSE_LAYERS, model.pose)) << "pass " << pass;
        ASSERT_TRUE(std::equal(run.tile_field, run.tile_field + TILE_FIELD_CELLS, model.tile_field))
            << "pass " << pass;
        picture expected;
        paint_tile_field(expected, model.tile_field);
        paint_dancer(expected, model.pose, HOME_ANCHOR);
        paint_dancer(expected, model.pose, roaming);
        ASSERT_TRUE(canvas_matches(canvas.get(), expected)) << "pass " << pass;
    }
}

// The pose after each pass, from the stream's first values (layer 1 = 41 % 4, layer 5 =
// 18467 % 3, ...) while nothing else draws.
TEST(SceneFrames, PoseChangesOnEveryFifteenthPass)
{
    struct pose_span {
        int first_pass, last_pass;
        int pose[POSE_LAYERS];
    };
    const pose_span spans[] = {
        {1, 14, {0, 0, 0, 0, 0}},
        {15, 29, {1, 2, 0, 1, 2}},
        {30, 44, {0, 2, 2, 0, 0}},
        {45, 45, {1, 1, 3, 1, 2}},
    };
    DATAFILE *data = fixture_data("complete.dat");
    ASSERT_TRUE(data);
    bitmap_ptr canvas = make_canvas();
    reset_scene_rand();
    int pose[POSE_LAYERS], counter;
    reset_pose(pose, counter);
    int pass = 0;
    for (const pose_span &span : spans) {
        ASSERT_EQ(span.first_pass, pass + 1);
        std::set<int> shown;
        for (const placement &p : home_placements(span.pose))
            shown.insert(object_colour(p.object));
        while (pass < span.last_pass) {
            pass++;
            advance_pose(pose, counter);
            ASSERT_TRUE(std::equal(pose, pose + POSE_LAYERS, span.pose)) << "pass " << pass;
            // The objects on the canvas are those of the pose and no others.
            clear_bitmap(canvas.get());
            draw_dancer(canvas.get(), data, pose, HOME_ANCHOR);
            std::set<int> seen;
            for (int y = 0; y < 240; y++)
                for (int x = 0; x < 320; x++)
                    if (pixel(canvas.get(), x, y) != 0)
                        seen.insert(pixel(canvas.get(), x, y));
            ASSERT_EQ(seen, shown) << "pass " << pass;
        }
    }
}

// Dancers are drawn over the tiles: wherever a dancer shows, the frame shows the dancer alone.
TEST(SceneFrames, TilesCoverNothingOfTheDancers)
{
    DATAFILE *data = fixture_data("complete.dat");
    ASSERT_TRUE(data);
    bitmap_ptr frame = make_canvas(), tiles = make_canvas(), dancers = make_canvas();
    for (int pass : {1, 15, 16}) {
        scene_state run;
        start_scene(run);
        for (int earlier = 0; earlier < pass; earlier++)
            draw_scene_pass(frame.get(), run, data);

        // The same pass from the same start, with tiles and dancers on canvases of their own.
        start_scene(run);
        for (int earlier = 1; earlier < pass; earlier++)
            draw_scene_pass(tiles.get(), run, data);
        update_scene(run);
        clear_bitmap(tiles.get());
        clear_bitmap(dancers.get());
        draw_tile_field(tiles.get(), run.tile_field, data);
        draw_dancers(dancers.get(), data, run.pose, run.roaming_anchor);

        int dancer_pixels_over_tiles = 0;
        for (int y = 0; y < 240; y++) {
            for (int x = 0; x < 320; x++) {
                int dancer = pixel(dancers.get(), x, y), tile = pixel(tiles.get(), x, y);
                ASSERT_EQ(pixel(frame.get(), x, y), dancer != 0 ? dancer : tile)
                    << "pass " << pass << " at (" << x << ", " << y << ")";
                dancer_pixels_over_tiles += dancer != 0 && tile != 0;
            }
        }
        ASSERT_GT(dancer_pixels_over_tiles, 0) << "pass " << pass;
    }
}

// A pass drawn again, as after a change of screen, shows the same picture and leaves the scene
// where it was: the next pass is the one a single drawing would have led to.
TEST(SceneFrames, DrawingAPassAgainLeavesTheSceneAlone)
{
    DATAFILE *data = fixture_data("complete.dat");
    ASSERT_TRUE(data);
    bitmap_ptr once = make_canvas(), again = make_canvas();
    // One stream serves both runs, so each runs whole before the other starts.
    scene_state single, twice;
    start_scene(single);
    for (int pass = 1; pass <= 16; pass++)
        draw_scene_pass(once.get(), single, data);
    update_scene(single);
    start_scene(twice);
    for (int pass = 1; pass <= 16; pass++) {
        update_scene(twice);
        draw_scene(again.get(), twice, data);
        draw_scene(again.get(), twice, data);
    }
    for (int y = 0; y < 240; y++)
        for (int x = 0; x < 320; x++)
            ASSERT_EQ(pixel(again.get(), x, y), pixel(once.get(), x, y))
                << "(" << x << ", " << y << ")";
    update_scene(twice);
    EXPECT_TRUE(
        std::equal(twice.tile_field, twice.tile_field + TILE_FIELD_CELLS, single.tile_field));
    EXPECT_TRUE(std::equal(twice.pose, twice.pose + POSE_LAYERS, single.pose));
    EXPECT_EQ(twice.roaming_anchor, single.roaming_anchor);
}

// 32-bit FNV-1a over the canvas's 16-bit pixels, row by row, low byte first.
static std::uint32_t canvas_checksum(BITMAP *canvas)
{
    std::uint32_t hash = 2166136261u;
    for (int y = 0; y < canvas->h; y++) {
        for (int x = 0; x < canvas->w; x++) {
            int p = pixel(canvas, x, y);
            for (int byte : {p & 0xFF, (p >> 8) & 0xFF}) {
                hash ^= static_cast<std::uint32_t>(byte);
                hash *= 16777619u;
            }
        }
    }
    return hash;
}

// Frozen from a run that matched the model pixel for pixel, and a separate script's rendering of
// the same 40 passes: any change to the sweep order, the drawing order, a position or the stream
// changes it. Headless, the 16-bit pixels keep Allegro's default channel order (blue on top).
TEST(SceneFrames, FortiethPassIsGolden)
{
    DATAFILE *data = fixture_data("complete.dat");
    ASSERT_TRUE(data);
    bitmap_ptr canvas = make_canvas();
    scene_state run;
    start_scene(run);
    for (int pass = 1; pass <= 40; pass++)
        draw_scene_pass(canvas.get(), run, data);
    EXPECT_EQ(canvas_checksum(canvas.get()), 3354159393u);
}

// A calm run moves the floor and the roaming dancer on only with the pose: its stream serves a
// whole pass of the model on every fifteenth pass and nothing in between, so the picture changes
// four times a second and holds still otherwise; before the first pose the roaming dancer stands
// on the home dancer.
TEST(SceneFrames, CalmPassesMoveOnlyWithThePose)
{
    DATAFILE *data = fixture_data("complete.dat");
    ASSERT_TRUE(data);
    bitmap_ptr canvas = make_canvas(), before = make_canvas();
    scene_state run;
    start_scene(run, true);
    model_scene model;
    model_start(model);
    int roaming = HOME_ANCHOR, changes = 0;
    for (int pass = 1; pass <= 120; pass++) {
        const bool new_pose = model.pose_counter + 1 == FRAMES_PER_POSE;
        if (new_pose)
            roaming = model_pass(model);
        else
            model.pose_counter++;
        blit(canvas.get(), before.get(), 0, 0, 0, 0, 320, 240);
        draw_scene_pass(canvas.get(), run, data);
        picture expected;
        paint_tile_field(expected, model.tile_field);
        paint_dancer(expected, model.pose, HOME_ANCHOR);
        paint_dancer(expected, model.pose, roaming);
        ASSERT_TRUE(canvas_matches(canvas.get(), expected)) << "pass " << pass;
        bool changed = false;
        for (int y = 0; y < 240 && !changed; y++)
            for (int x = 0; x < 320 && !changed; x++)
                changed = pixel(canvas.get(), x, y) != pixel(before.get(), x, y);
        if (pass > 1) {
            ASSERT_EQ(changed, new_pose) << "pass " << pass;
            changes += changed;
        }
    }
    EXPECT_EQ(changes, 8);
}
