// Opens the built scene datafile for the picture tests, headless.
#pragma once

#include <allegro.h>

// Called by the tests on the main thread: the built zibdata.dat, loaded at the given colour depth
// (16 as in the piece, with the default conversion) or raw (depth 0: no conversion at all).
// Null if the library or the file cannot be had. The tests share one library start.
DATAFILE *load_scene_pictures(int depth);
