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

// In drawing order; the layers are not in the order of their objects in the file.
static const dancer_layer dancer_layers[POSE_LAYERS] = {
    {FIRST_BODY_OBJECT, BODY_OBJECTS, 0, 96},    // body
    {FIRST_ARMS_OBJECT, ARMS_OBJECTS, -10, 96},  // arms
    {FIRST_LEGS_OBJECT, LEGS_OBJECTS, 0, 128},   // legs
    {FIRST_SKIRT_OBJECT, SKIRT_OBJECTS, 0, 128}, // skirt
    {FIRST_HEAD_OBJECT, HEAD_OBJECTS, 8, 48},    // head
};

// A new pose draws its layers in this order; the sequence of a run depends on it.
static const int pose_draw_order[POSE_LAYERS] = {BODY_LAYER, HEAD_LAYER, ARMS_LAYER, LEGS_LAYER,
                                                 SKIRT_LAYER};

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

int pick_roaming_anchor()
{
    return scene_rand() % ROAMING_SPAN + ROAMING_LEFTMOST;
}

void draw_dancers(BITMAP *canvas, DATAFILE *scene_data, const int pose[POSE_LAYERS],
                  int roaming_anchor)
{
    draw_dancer(canvas, scene_data, pose, HOME_ANCHOR);
    draw_dancer(canvas, scene_data, pose, roaming_anchor);
}
