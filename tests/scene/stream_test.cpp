// The scene's random stream: its values, and how many draws each scene operation takes, in order.
#include "scene_support.h"

#include "scene/dancers.h"
#include "scene/random_stream.h"
#include "scene/scene_pass.h"
#include "scene/tile_field.h"

#include <algorithm>
#include <functional>
#include <thread>

// Worked out apart from this code: the recurrence from state 1, by hand and by a one-off script.
static const int first_draws[] = {41,    18467, 6334,  26500, 19169, 15724,
                                  11478, 29358, 26962, 24464, 5705,  28145};

TEST(SceneStream, StartsFromStateOneAndRestartsOnReset)
{
    reset_scene_rand();
    for (int expected : first_draws)
        EXPECT_EQ(scene_rand(), expected);
    reset_scene_rand();
    EXPECT_EQ(scene_rand(), first_draws[0]);
    // The tests' own model must agree too, or every comparison against it means nothing.
    std::vector<int> model = model_draws(12);
    EXPECT_TRUE(std::equal(model.begin(), model.end(), std::begin(first_draws)));
}

// Library threads may draw too; each thread has a stream of its own from state 1.
TEST(SceneStream, OtherThreadsLeaveTheStreamAlone)
{
    reset_scene_rand();
    scene_rand();
    int other_first = -1;
    std::thread other([&] {
        other_first = scene_rand();
        for (int i = 0; i < 1000; i++)
            scene_rand();
    });
    other.join();
    EXPECT_EQ(other_first, first_draws[0]);
    EXPECT_EQ(scene_rand(), first_draws[1]);
}

// How many draws `operation` took from a fresh stream: where the draws that follow it sit in the
// stream's sequence.
static int draws_taken_by(const std::function<void()> &operation)
{
    static const std::vector<int> sequence = model_draws(4000);
    reset_scene_rand();
    operation();
    int next[4];
    for (int &draw : next)
        draw = scene_rand();
    for (std::size_t at = 0; at + 4 <= sequence.size(); at++) {
        if (std::equal(next, next + 4, sequence.begin() + at))
            return static_cast<int>(at);
    }
    return -1;
}

TEST(SceneStream, EachOperationTakesItsDraws)
{
    DATAFILE *data = fixture_data("complete.dat");
    ASSERT_TRUE(data);
    bitmap_ptr canvas = make_canvas();
    int field[TILE_FIELD_CELLS];
    int pose[POSE_LAYERS];
    int counter;
    scene_state drawn;
    start_scene(drawn);
    for (int pass = 0; pass < 15; pass++)
        update_scene(drawn);

    struct operation_case {
        const char *name;
        std::function<void()> operation;
        int draws;
    };
    const operation_case cases[] = {
        {"first deal", [&] { fill_tile_field(field); }, 130},
        {"pass without a pose change",
         [&] {
             reset_pose(pose, counter);
             advance_pose(pose, counter);
         },
         0},
        {"pose change on the 15th pass",
         [&] {
             reset_pose(pose, counter);
             for (int pass = 0; pass < 15; pass++)
                 advance_pose(pose, counter);
         },
         5},
        {"roaming anchor", [] { pick_roaming_anchor(); }, 1},
        {"drawing a pass", [&] { draw_scene(canvas.get(), drawn, data); }, 0},
    };
    reset_pose(pose, counter);
    for (const operation_case &c : cases)
        EXPECT_EQ(draws_taken_by(c.operation), c.draws) << c.name;
}

// The sweep draws the test of each cell and, at once when it is re-dealt, its new value: checked
// on the stream positions where the model deals the fewest and the most cells.
TEST(SceneStream, TileSweepDrawsCellByCell)
{
    int start_field[TILE_FIELD_CELLS];
    for (int cell = 0; cell < TILE_FIELD_CELLS; cell++)
        start_field[cell] = cell % 5;

    int fewest_at = 0, fewest = 1000, most_at = 0, most = -1;
    for (int offset = 0; offset < 2000; offset++) {
        model_stream stream;
        for (int i = 0; i < offset; i++)
            model_draw(stream);
        int field[TILE_FIELD_CELLS];
        std::copy(start_field, start_field + TILE_FIELD_CELLS, field);
        int redeals = model_redeal(stream, field);
        if (redeals < fewest) {
            fewest = redeals;
            fewest_at = offset;
        }
        if (redeals > most) {
            most = redeals;
            most_at = offset;
        }
    }
    // Far apart, around the mean of 32.5.
    ASSERT_LE(fewest, 24) << "at " << fewest_at;
    ASSERT_GE(most, 42) << "at " << most_at;

    for (int offset : {fewest_at, most_at}) {
        model_stream stream;
        for (int i = 0; i < offset; i++)
            model_draw(stream);
        int expected[TILE_FIELD_CELLS];
        std::copy(start_field, start_field + TILE_FIELD_CELLS, expected);
        int redeals = model_redeal(stream, expected);

        int field[TILE_FIELD_CELLS];
        std::copy(start_field, start_field + TILE_FIELD_CELLS, field);
        int taken = draws_taken_by([&] {
            for (int i = 0; i < offset; i++)
                scene_rand();
            redeal_tile_field(field);
        });
        EXPECT_EQ(taken, offset + TILE_FIELD_CELLS + redeals) << "offset " << offset;
        EXPECT_TRUE(std::equal(field, field + TILE_FIELD_CELLS, expected)) << "offset " << offset;
    }
}
