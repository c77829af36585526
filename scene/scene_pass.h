// The scene's state from one pass to the next and one pass of drawing it, for the programs that
// draw the piece offline (the preview, the recorder, the benchmarks and the tests) and for the
// least player that the refill's cost is measured against.
#pragma once

#include "scene/dancers.h"
#include "scene/tile_field.h"

#include <allegro.h>

// What a run of the scene carries from pass to pass.
struct scene_state {
    int tile_field[TILE_FIELD_CELLS];
    int pose[POSE_LAYERS];
    int pose_counter;
};

// Called by an offline program before its first pass, on the thread that draws: this thread's
// stream back at its start, then the pose reset and the field dealt as the piece's start-up does.
// The piece itself starts its stream fresh with the process and keeps this state in main.
void start_scene(scene_state &scene);

// Called by an offline program once per pass, after start_scene and on the same thread: one pass
// of the piece's main loop into canvas, without the loop's wait and presentation.
void draw_scene_pass(BITMAP *canvas, scene_state &scene, DATAFILE *scene_data);
