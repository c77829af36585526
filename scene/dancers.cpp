// Chooses the shared pose and draws both dancers layer by layer.
#include "scene/dancers.h"

#include "scene/assets.h"
#include "scene/random_stream.h"

// One layer of a dancer: where its frames start in the scene data, how many there are, and where
// it sits relative to the anchor (x) and on the canvas (y).
struct dancer_layer {
    int first_object;
    int frames;
    int x_offset;
    int y;
};

// In drawing order: later layers cover earlier ones.
static const dancer_layer dancer_layers[POSE_LAYERS] = {
    {LAYER1_FIRST_OBJECT, 4, 0, 96},   // layer 1
    {LAYER2_FIRST_OBJECT, 4, -10, 96}, // layer 2
    {LAYER3_FIRST_OBJECT, 4, 0, 128},  // layer 3
    {LAYER4_FIRST_OBJECT, 4, 0, 128},  // layer 4
    {LAYER5_FIRST_OBJECT, 3, 8, 48},   // layer 5
};

// A new pose draws its layers in this order; the sequence of a run depends on it.
static const int pose_draw_order[POSE_LAYERS] = {0, 4, 1, 2, 3};

enum { ROAMING_LEFTMOST = 50, ROAMING_SPAN = 200 };

void reset_pose(int pose[POSE_LAYERS], int &pose_counter)
{
    for (int layer = 0; layer < POSE_LAYERS; layer++)
        pose[layer] = 0;
    pose_counter = 0;
}

void advance_pose(int pose[POSE_LAYERS], int &pose_counter)
{
    pose_counter++;
    if (pose_counter < FRAMES_PER_POSE)
        return;
    for (int layer : pose_draw_order)
        pose[layer] = scene_rand() % dancer_layers[layer].frames;
    pose_counter = 0;
}

void draw_dancer(BITMAP *canvas, DATAFILE *scene_data, const int pose[POSE_LAYERS], int anchor)
{
    for (int layer = 0; layer < POSE_LAYERS; layer++) {
        const dancer_layer &l = dancer_layers[layer];
        draw_sprite(canvas, scene_image(scene_data, l.first_object + pose[layer]),
                    anchor + l.x_offset, l.y);
    }
}

void draw_dancers(BITMAP *canvas, DATAFILE *scene_data, const int pose[POSE_LAYERS])
{
    draw_dancer(canvas, scene_data, pose, HOME_ANCHOR);
    int roaming_anchor = scene_rand() % ROAMING_SPAN + ROAMING_LEFTMOST;
    draw_dancer(canvas, scene_data, pose, roaming_anchor);
}
