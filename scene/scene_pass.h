// The scene's state from one pass to the next, and one pass of it: the update that draws from
// the random stream, then the drawing that only reads the state. The piece's main loop, the least
// player and the programs that draw the piece offline (the preview, the recorder, the benchmarks
// and the tests) all run it through here.
#pragma once

#include "scene/dancers.h"
#include "scene/tile_field.h"

#include <allegro.h>

// What a run of the scene carries from pass to pass.
struct scene_state {
    int tile_field[TILE_FIELD_CELLS];
    int pose[POSE_LAYERS];
    int pose_counter;
    int roaming_anchor;
    // Calm: the floor and the roaming dancer move on only when the pose does, four times a
    // second, so that no part of the picture changes more often than that.
    bool calm;
};

// Called once before the first pass, on the thread that draws (the piece's main thread): this
// thread's stream back at its start, then the pose reset and the field dealt as the piece's
// start-up does. Until the first update the roaming dancer stands on the home dancer. calm as
// the run was asked for; it changes nothing until the first update.
void start_scene(scene_state &scene, bool calm = false);

// Called once per pass after start_scene, on the same thread: the pass's draws from the stream
// in their fixed order (the pose on every fifteenth pass, the tile field cell by cell, the
// roaming anchor), all in the state and none on the canvas. A calm scene counts the pass and
// draws the rest only on the passes that draw a new pose.
void update_scene(scene_state &scene);

// Called after start_scene, on the thread that owns canvas, as often as wanted: the canvas
// cleared and the state drawn into it. It draws nothing from the stream and changes no state, so
// a pass may be drawn again (into another canvas, or after the screen changed) without moving the
// scene on.
void draw_scene(BITMAP *canvas, const scene_state &scene, DATAFILE *scene_data);

// Called once per pass on the thread that drew start_scene: update_scene, then draw_scene into
// canvas; one pass of the loop without its wait and its presentation.
void draw_scene_pass(BITMAP *canvas, scene_state &scene, DATAFILE *scene_data);
