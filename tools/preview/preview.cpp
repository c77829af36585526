// The README picture: the full-screen frame after a fixed number of passes from a fresh start,
// drawn headless from the built scene data exactly as the piece's main loop draws it.
//   preview ZIBDATA_DAT OUT_PNG
#include "app/present.h"
#include "scene/assets.h"
#include "scene/scene_pass.h"
#include "tools/preview/preview_png.h"

#include <allegro.h>
#include <cerrno>
#include <cstdio>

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
    scene_data_status status;
    DATAFILE *scene_data = load_scene_data(argv[1], status);
    if (!scene_data) {
        std::fprintf(stderr, "%s: not a scene datafile of %d bitmaps\n", argv[1], SCENE_OBJECTS);
        return 1;
    }
    BITMAP *canvas = create_bitmap(CANVAS_WIDTH, CANVAS_HEIGHT);
    BITMAP *target = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);

    scene_state scene;
    start_scene(scene);
    for (int pass = 0; pass < PREVIEW_PASSES; pass++)
        draw_scene_pass(canvas, scene, scene_data);
    presenter presenting{};
    if (!target || !start_presenting(presenting, target, {0, 0, 2})) {
        std::fprintf(stderr, "preview: no memory for the picture\n");
        return 1;
    }
    present_canvas(canvas, target, presenting);
    stop_presenting(presenting);

    bool saved = save_preview_png(argv[2], target);
    destroy_bitmap(target);
    destroy_bitmap(canvas);
    unload_datafile(scene_data);
    if (!saved) {
        std::fprintf(stderr, "%s: cannot be written\n", argv[2]);
        return 1;
    }
    return 0;
}
END_OF_MAIN()
