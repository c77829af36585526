// Starts the scene, moves it on by one pass, and draws it.
#include "scene/scene_pass.h"

#include "scene/random_stream.h"

void start_scene(scene_state &scene, bool calm)
{
    scene.calm = calm;
    reset_scene_rand();
    reset_pose(scene.pose, scene.pose_counter);
    fill_tile_field(scene.tile_field);
    scene.roaming_anchor = HOME_ANCHOR;
}

void update_scene(scene_state &scene)
{
    // The order of these three is the order of the run's random draws.
    advance_pose(scene.pose, scene.pose_counter);
    // A new pose leaves the counter at 0; between poses a calm scene holds still.
    if (scene.calm && scene.pose_counter != 0)
        return;
    redeal_tile_field(scene.tile_field);
    scene.roaming_anchor = pick_roaming_anchor();
}

void draw_scene(BITMAP *canvas, const scene_state &scene, DATAFILE *scene_data)
{
    clear_bitmap(canvas);
    draw_tile_field(canvas, scene.tile_field, scene_data);
    draw_dancers(canvas, scene_data, scene.pose, scene.roaming_anchor);
}

void draw_scene_pass(BITMAP *canvas, scene_state &scene, DATAFILE *scene_data)
{
    update_scene(scene);
    draw_scene(canvas, scene, scene_data);
}
