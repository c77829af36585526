// The fixture loading, stream model and canvas painter behind the scene tests.
#include "scene_support.h"

#include "tests/support/test_support.h"
#include "tools/datafile/fixture_layout.h"

#include <algorithm>
#include <map>
#include <string>

// Fixture loading and canvas creation both start the library first, so tests may call them in any
// order. The model side keeps its own stream and state: model_start deals the field, model_pass
// advances it, and the paint functions turn the result into a picture that canvas_matches compares
// with the real canvas. Draws must be taken in exactly the scene's order, since one extra or
// missing draw shifts all later values.
void start_allegro_headless()
{
    static bool started = false;
    if (started)
        return;
    // A failed assertion leaves only this function and keeps the flag false, so the next call
    // tries again.
    ASSERT_TRUE(start_headless_library());
    set_palette(default_palette);
    // Allegro converts loaded images to the current colour depth and create_bitmap uses it too, so
    // this must precede both.
    set_color_depth(16);
    started = true;
}

DATAFILE *fixture_data(const char *name)
{
    static std::map<std::string, DATAFILE *> loaded;
    start_allegro_headless();
    auto found = loaded.find(name);
    if (found != loaded.end())
        return found->second;
    std::string path = std::string(ZIB_FIXTURE_DIR) + "/" + name;
    DATAFILE *data = load_datafile(path.c_str());
    // A null result is stored as well, so a failed load is not retried.
    loaded[name] = data;
    return data;
}

bitmap_ptr make_canvas()
{
    start_allegro_headless();
    bitmap_ptr canvas(create_bitmap(320, 240));
    if (canvas)
        clear_bitmap(canvas.get());
    return canvas;
}

int model_draw(model_stream &stream)
{
    // Unsigned arithmetic wraps at 32 bits. From state 1 the new state is 2745024, and its upper
    // bits give 41 as the first draw.
    stream.state = stream.state * 214013u + 2531011u;
    return static_cast<int>((stream.state >> 16) & 0x7FFF);
}

std::vector<int> model_draws(int count)
{
    model_stream stream;
    std::vector<int> draws;
    for (int i = 0; i < count; i++)
        draws.push_back(model_draw(stream));
    return draws;
}

void model_start(model_scene &scene)
{
    scene.stream = model_stream{};
    for (int &layer : scene.pose)
        layer = 0;
    scene.pose_counter = 0;
    for (int &cell : scene.tile_field)
        cell = model_draw(scene.stream) % 5;
}

int model_redeal(model_stream &stream, int tile_field[130])
{
    int redeals = 0;
    for (int cell = 0; cell < 130; cell++) {
        // The second draw happens only on a hit, so a sweep uses 130 draws plus one per re-dealt
        // cell. On a fresh stream 41 % 4 is 1, so cell 0 becomes 18467 % 5 = 2.
        if (model_draw(stream) % 4 == 1) {
            tile_field[cell] = model_draw(stream) % 5;
            redeals++;
        }
    }
    return redeals;
}

int model_pass(model_scene &scene, int *redeals)
{
    // Counting from 0, the pose changes on pass 15, then every 15 passes, and its five draws come
    // before the sweep's.
    if (++scene.pose_counter == 15) {
        // Layers 1, 5, 2, 3, 4, in that order.
        scene.pose[0] = model_draw(scene.stream) % 4;
        scene.pose[4] = model_draw(scene.stream) % 3;
        scene.pose[1] = model_draw(scene.stream) % 4;
        scene.pose[2] = model_draw(scene.stream) % 4;
        scene.pose[3] = model_draw(scene.stream) % 4;
        scene.pose_counter = 0;
    }
    int dealt = model_redeal(scene.stream, scene.tile_field);
    if (redeals)
        *redeals = dealt;
    // Taken after the sweep, this draw gives an anchor from 50 to 249.
    return model_draw(scene.stream) % 200 + 50;
}

int object_colour(int object)
{
    const fixture_image image = fixture_object(object);
    return makecol_depth(16, image.r, image.g, image.b);
}

void paint_object(picture &expected, int object, int x, int y)
{
    const fixture_image image = fixture_object(object);
    int colour = object_colour(object);
    for (int j = 0; j < image.opaque_height; j++) {
        for (int i = 0; i < image.opaque_width; i++) {
            int px = x + image.opaque_x + i, py = y + image.opaque_y + j;
            // Without the x test, a pixel at x = 320 would land at the start of the next row.
            if (px >= 0 && px < 320 && py >= 0 && py < 240)
                expected.pixels[py * 320 + px] = colour;
        }
    }
}

void paint_tile_field(picture &expected, const int tile_field[130])
{
    for (int c = 0; c < 13; c++) {
        for (int r = 0; r < 10; r++) {
            // Cells run down each column: cell 23 is column 2, row 3, painted at (52, 72). Value 0
            // is empty, and values 1 to 4 select objects 0 to 3.
            int value = tile_field[10 * c + r];
            if (value != 0)
                paint_object(expected, value - 1, 24 * c + 4, 24 * r);
        }
    }
}

std::vector<placement> home_placements(const int pose[5])
{
    // With frames 0 to 3 for layers 1 to 4 and 0 to 2 for layer 5, no two layers share an object.
    return {
        {7 + pose[0], 64, 96},   {15 + pose[1], 54, 96}, {11 + pose[2], 64, 128},
        {19 + pose[3], 64, 128}, {4 + pose[4], 72, 48},
    };
}

void paint_dancer(picture &expected, const int pose[5], int anchor)
{
    for (const placement &p : home_placements(pose))
        paint_object(expected, p.object, p.x + anchor - 64, p.y);
}

int pixel(BITMAP *canvas, int x, int y)
{
    // This direct read does no bounds check, so the coordinates must lie inside a 16-bit canvas.
    return _getpixel16(canvas, x, y);
}

testing::AssertionResult canvas_matches(BITMAP *canvas, const picture &expected)
{
    int differing = 0, first_x = 0, first_y = 0;
    for (int y = 0; y < 240; y++) {
        for (int x = 0; x < 320; x++) {
            // The count rises only on a mismatch, and its old value of 0 marks the first one.
            if (pixel(canvas, x, y) != expected.pixels[y * 320 + x] && differing++ == 0) {
                first_x = x;
                first_y = y;
            }
        }
    }
    if (differing == 0)
        return testing::AssertionSuccess();
    return testing::AssertionFailure()
           << differing << " pixels differ, the first at (" << first_x << ", " << first_y
           << "): canvas " << std::hex << pixel(canvas, first_x, first_y) << ", expected "
           << expected.pixels[first_y * 320 + first_x];
}
