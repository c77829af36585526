// Every pose of the dancer, drawn by the scene itself, is one figure: no part floats apart.
#include "app/present.h"
#include "scene/assets.h"
#include "scene/dancers.h"
#include "scene_pictures.h"

#include <gtest/gtest.h>

#include <cstdint>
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

TEST(DancerFigure, EveryOneOfTheSevenHundredSixtyEightPosesIsOneRegion)
{
    DATAFILE *scene_data = load_scene_pictures(16);
    ASSERT_NE(scene_data, nullptr);
    ASSERT_TRUE(scene_data_is_complete(scene_data));
    BITMAP *canvas = create_bitmap_ex(16, CANVAS_WIDTH, CANVAS_HEIGHT);
    ASSERT_NE(canvas, nullptr);

    std::vector<std::string> broken;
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
                        if (int apart = pixels_apart(canvas))
                            broken.push_back("layers 1-5 at frames " + std::to_string(l1) +
                                             std::to_string(l2) + std::to_string(l3) +
                                             std::to_string(l4) + std::to_string(l5) + ": " +
                                             std::to_string(apart) + " pixels apart");
                    }
    EXPECT_EQ(poses, 768);
    EXPECT_TRUE(broken.empty()) << broken.size() << " poses fall apart, the first: "
                                << (broken.empty() ? "" : broken[0]);

    destroy_bitmap(canvas);
    unload_datafile(scene_data);
}
