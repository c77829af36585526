// The two dancers: a shared pose of five layers, a home dancer and a roaming one.
#pragma once

#include <allegro.h>

// The layers of a dancer by what they show, in drawing order: later layers cover earlier ones.
// A pose holds one frame number per layer, in this order.
enum { BODY_LAYER, ARMS_LAYER, LEGS_LAYER, SKIRT_LAYER, HEAD_LAYER, POSE_LAYERS };

enum { FRAMES_PER_POSE = 15, HOME_ANCHOR = 64 };

// Called once by start-up on the main thread: every layer at frame 0, no frames counted.
void reset_pose(int pose[POSE_LAYERS], int &pose_counter);

// Called by update_scene first thing in every pass: counts the frame, and on every fifteenth
// draws a new pose.
void advance_pose(int pose[POSE_LAYERS], int &pose_counter);

// Draws the five layers of the pose with the dancer's anchor at x.
void draw_dancer(BITMAP *canvas, DATAFILE *scene_data, const int pose[POSE_LAYERS], int anchor);

// Called by update_scene once per pass, after the tile field is re-dealt: the roaming dancer's
// anchor for this pass, one draw from the stream.
int pick_roaming_anchor();

// Called by draw_scene after the tile field: the home dancer, then the roaming dancer at its
// anchor; draws nothing from the stream.
void draw_dancers(BITMAP *canvas, DATAFILE *scene_data, const int pose[POSE_LAYERS],
                  int roaming_anchor);
