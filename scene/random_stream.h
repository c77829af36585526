// The scene's pseudo-random stream: one state per thread, never seeded, the same every run.
#pragma once

// Called by the scene operations on the main thread: one draw, from 0 to 32767.
int scene_rand();

// Called by start_scene and by tests on their own thread: puts this thread's stream back to its
// start.
void reset_scene_rand();
