// Starts the scene and draws its passes in the order of the piece's main loop.
#include "scene/scene_pass.h"

#include "scene/random_stream.h"

void start_scene(scene_state &scene)
{
    reset_scene_rand();
    reset_pose(scene.pose, scene.pose_counter);
    fill_tile_field(scene.tile_field);
}

void draw_scene_pass(BITMAP *canvas, scene_state &scene, DATAFILE *scene_data)
{
    advance_pose(scene.pose, scene.pose_counter);
    clear_bitmap(canvas);
    draw_tile_field(canvas, scene.tile_field, scene_data);
    draw_dancers(canvas, scene_data, scene.pose);
}
