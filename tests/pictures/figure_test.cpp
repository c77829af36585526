// Every pose of the dancer, drawn by the scene itself, is one figure: no part floats apart, one
// outline closes it all round, and it stands out from every tile.
#include "app/present.h"
#include "scene/assets.h"
#include "scene/dancers.h"
#include "scene_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

// Opaque pixels of the canvas that the 8-connected region of the first one does not reach.
static int pixels_apart(BITMAP *canvas)
{
    const int w = canvas->w, h = canvas->h, mask = bitmap_mask_color(canvas);
    std::vector<char> opaque(w * h), seen(w * h, 0);
    int count = 0, start = -1;
    for (int y = 0; y < h; y++) {
        const std::uint16_t *row = reinterpret_cast<const std::uint16_t *>(canvas->line[y]);
        for (int x = 0; x < w; x++) {
            opaque[y * w + x] = row[x] != mask;
            if (opaque[y * w + x]) {
                count++;
                if (start < 0)
                    start = y * w + x;
            }
        }
    }
    if (start < 0)
        return 0;
    std::vector<int> todo = {start};
    seen[start] = 1;
    int reached = 0;
    while (!todo.empty()) {
        int at = todo.back();
        todo.pop_back();
        reached++;
        int x = at % w, y = at / w;
        for (int dy = -1; dy <= 1; dy++) {
            for (int dx = -1; dx <= 1; dx++) {
                int nx = x + dx, ny = y + dy;
                if (nx < 0 || ny < 0 || nx >= w || ny >= h)
                    continue;
                int next = ny * w + nx;
                if (opaque[next] && !seen[next]) {
                    seen[next] = 1;
                    todo.push_back(next);
                }
            }
        }
    }
    return count - reached;
}

// The colours of opaque pixels that touch the background or the canvas's edge side by side.
static void add_edge_colours(BITMAP *canvas, std::set<int> &colours)
{
    const int mask = bitmap_mask_color(canvas);
    auto background = [&](int x, int y) {
        return x < 0 || y < 0 || x >= canvas->w || y >= canvas->h || getpixel(canvas, x, y) == mask;
    };
    for (int y = 0; y < canvas->h; y++)
        for (int x = 0; x < canvas->w; x++)
            if (!background(x, y) && (background(x - 1, y) || background(x + 1, y) ||
                                      background(x, y - 1) || background(x, y + 1)))
                colours.insert(getpixel(canvas, x, y));
}

// Relative luminance and contrast ratio as the web's accessibility guidelines define them.
static double luminance(double r, double g, double b)
{
    auto linear = [](double v) {
        v /= 255.0;
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

static double contrast(double a, double b)
{
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The luminance of the mean colour of the opaque pixels of a 16-bit bitmap, leaving out one
// colour (none when -1).
static double mean_luminance(BITMAP *bmp, int leave_out = -1)
{
    double r = 0, g = 0, b = 0;
    int n = 0;
    for (int y = 0; y < bmp->h; y++)
        for (int x = 0; x < bmp->w; x++) {
            int c = getpixel(bmp, x, y);
            if (c == bitmap_mask_color(bmp) || c == leave_out)
                continue;
            r += getr16(c), g += getg16(c), b += getb16(c), n++;
        }
    return luminance(r / n, g / n, b / n);
}

TEST(DancerFigure, EveryOneOfTheSevenHundredSixtyEightPosesIsOneRegion)
{
    DATAFILE *scene_data = load_scene_pictures(16);
    ASSERT_NE(scene_data, nullptr);
    ASSERT_TRUE(scene_data_is_complete(scene_data));
    BITMAP *canvas = create_bitmap_ex(16, CANVAS_WIDTH, CANVAS_HEIGHT);
    ASSERT_NE(canvas, nullptr);

    std::vector<std::string> broken;
    std::set<int> edge_colours;
    int poses = 0;
    for (int l1 = 0; l1 < 4; l1++)
        for (int l2 = 0; l2 < 4; l2++)
            for (int l3 = 0; l3 < 4; l3++)
                for (int l4 = 0; l4 < 4; l4++)
                    for (int l5 = 0; l5 < 3; l5++) {
                        const int pose[POSE_LAYERS] = {l1, l2, l3, l4, l5};
                        clear_to_color(canvas, bitmap_mask_color(canvas));
                        draw_dancer(canvas, scene_data, pose, HOME_ANCHOR);
                        poses++;
                        add_edge_colours(canvas, edge_colours);
                        if (int apart = pixels_apart(canvas))
                            broken.push_back("layers 1-5 at frames " + std::to_string(l1) +
                                             std::to_string(l2) + std::to_string(l3) +
                                             std::to_string(l4) + std::to_string(l5) + ": " +
                                             std::to_string(apart) + " pixels apart");
                    }
    EXPECT_EQ(poses, 768);
    EXPECT_TRUE(broken.empty()) << broken.size() << " poses fall apart, the first: "
                                << (broken.empty() ? "" : broken[0]);
    // One outline colour all round: nowhere does skin, hair or cloth meet the background.
    ASSERT_EQ(edge_colours.size(), 1u) << "the silhouette is not closed by one outline";

    // Over a tile as light as the colours within the outline the outline must carry the figure;
    // over a dark tile those colours do. Either way the figure stands out by 3:1 (the guidelines'
    // least for shapes) from the tile's mean colour.
    const int outline = *edge_colours.begin();
    const double outline_luminance = luminance(getr16(outline), getg16(outline), getb16(outline));
    const int upright[POSE_LAYERS] = {0, 0, 0, 0, 0};
    clear_to_color(canvas, bitmap_mask_color(canvas));
    draw_dancer(canvas, scene_data, upright, HOME_ANCHOR);
    const double figure_luminance = mean_luminance(canvas, outline);
    for (int tile = FIRST_TILE_OBJECT; tile < FIRST_TILE_OBJECT + TILE_OBJECTS; tile++) {
        const double tile_luminance = mean_luminance(scene_image(scene_data, tile));
        const double by_colours = contrast(figure_luminance, tile_luminance);
        const double by_outline = contrast(outline_luminance, tile_luminance);
        EXPECT_GE(std::max(by_colours, by_outline), 3.0)
            << "tile " << tile << ": the figure's colours " << by_colours << ":1, the outline "
            << by_outline << ":1";
    }

    destroy_bitmap(canvas);
    unload_datafile(scene_data);
}
