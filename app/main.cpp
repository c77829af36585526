// The piece's entry: start-up in its fixed order, the 60 Hz loop, and shut-down.
#include "app/frame_clock.h"
#include "app/present.h"
#include "app/stop_request.h"
#include "music/mod.h"
#include "scene/assets.h"
#include "scene/dancers.h"
#include "scene/tile_field.h"

#include <allegro.h>
#include <cstdio>

// One start-up failure: its line on standard output, flushed, and the exit status for it.
static int fail(const char *message)
{
    std::printf("%s\n", message);
    std::fflush(stdout);
    return 1;
}

int main()
{
    // Initialise, strictly in this order: library, timer, keyboard, screen, clock, data, sound,
    // music, then the scene state. Every failure leaves the rest to the exit-time clean-ups.
    if (allegro_init() != 0)
        return fail("Egad! No allegro worky!");
    if (install_timer() != 0)
        return fail("Egad! No timer worky!");
    if (install_keyboard() != 0)
        return fail("Egad! No keyboard worky!");
    set_color_depth(16);
    // Many desktops cannot switch modes; a window of the same size shows the same picture.
    if (set_gfx_mode(GFX_AUTODETECT_FULLSCREEN, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0) != 0 &&
        set_gfx_mode(GFX_AUTODETECT_WINDOWED, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0) != 0)
        return fail("Egad! No screen worky!");
    if (!start_frame_clock())
        return fail("Egad! No frame clock!");

    scene_data_status scene_data_found;
    DATAFILE *scene_data = load_scene_data("zibdata.dat", scene_data_found);
    if (scene_data_found == SCENE_DATA_NOT_LOADABLE)
        return fail("Egad! No zibdata loadage!");
    if (scene_data_found == SCENE_DATA_NOT_BITMAPS)
        return fail("Egad! No zibdata bitmaps!");

    reserve_voices(16, -1);
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, NULL) < 0)
        return fail("Egad! No sound worky!");
    if (install_mod(4) < 0)
        return fail("Egad! No install_mod!");
    mod_tune *tune = load_mod("zib.xm");
    if (!tune)
        return fail("Egad! No zibtune loadage!");
    set_mod_volume(128);
    play_mod(tune, TRUE);

    int pose[POSE_LAYERS];
    int pose_counter;
    reset_pose(pose, pose_counter);
    BITMAP *canvas = create_bitmap(CANVAS_WIDTH, CANVAS_HEIGHT);
    if (!canvas)
        return fail("Egad! No canvas worky!");
    int tile_field[TILE_FIELD_CELLS];
    fill_tile_field(tile_field);

    catch_stop_requests();

    // Loop: Esc must be down when the test is made, once per pass, before the wait.
    while (!key[KEY_ESC] && !stop_requested()) {
        wait_for_frame();
        advance_pose(pose, pose_counter);
        clear_bitmap(canvas);
        draw_tile_field(canvas, tile_field, scene_data);
        draw_dancers(canvas, scene_data, pose);
        present_canvas(canvas, screen);
    }

    // Shut down: the canvas here; the tune, sound, screen, keyboard and timer at exit.
    destroy_bitmap(canvas);
    return stop_status();
}
END_OF_MAIN()
