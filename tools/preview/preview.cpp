// The README picture: the full-screen frame after a fixed number of passes from a fresh start,
// drawn headless from the built scene data exactly as the piece's main loop draws it.
//   preview ZIBDATA_DAT OUT_PNG
#include "app/present.h"
#include "scene/assets.h"
#include "scene/dancers.h"
#include "scene/random_stream.h"
#include "scene/tile_field.h"
#include "tools/preview/png_writer.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>
#include <vector>

// Chosen by eye: the dancers point and kick, the roaming one well clear of the home one.
enum { PREVIEW_PASSES = 34 };

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: preview ZIBDATA_DAT OUT_PNG\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "preview: the library did not start\n");
        return 1;
    }
    // As in the piece: 16 bits set before loading, so every picture arrives converted to it.
    set_color_depth(16);
    DATAFILE *scene_data = load_datafile(argv[1]);
    if (!scene_data || !scene_data_is_complete(scene_data)) {
        std::fprintf(stderr, "%s: not a scene datafile of 23 bitmaps\n", argv[1]);
        return 1;
    }
    BITMAP *canvas = create_bitmap(CANVAS_WIDTH, CANVAS_HEIGHT);
    BITMAP *target = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);

    reset_scene_rand();
    int pose[POSE_LAYERS];
    int pose_counter;
    reset_pose(pose, pose_counter);
    int tile_field[TILE_FIELD_CELLS];
    fill_tile_field(tile_field);
    for (int pass = 0; pass < PREVIEW_PASSES; pass++) {
        advance_pose(pose, pose_counter);
        clear_bitmap(canvas);
        draw_tile_field(canvas, tile_field, scene_data);
        draw_dancers(canvas, scene_data, pose);
    }
    present_canvas(canvas, target);

    std::vector<std::uint32_t> rgb;
    rgb.reserve(SCREEN_WIDTH * SCREEN_HEIGHT);
    for (int y = 0; y < SCREEN_HEIGHT; y++) {
        for (int x = 0; x < SCREEN_WIDTH; x++) {
            int c = getpixel(target, x, y);
            rgb.push_back(static_cast<std::uint32_t>(getr16(c)) << 16 | getg16(c) << 8 | getb16(c));
        }
    }
    destroy_bitmap(target);
    destroy_bitmap(canvas);
    unload_datafile(scene_data);
    if (!write_png(argv[2], SCREEN_WIDTH, SCREEN_HEIGHT, rgb.data())) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
END_OF_MAIN()
