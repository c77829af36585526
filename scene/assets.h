// Where the scene's images sit in the scene data file, addressed by position alone, and the one
// call that brings the file in.
#pragma once

#include "content/scene_objects.h"

#include <allegro.h>

// What load_scene_data found: loaded, or the file is missing or not a datafile the library's loader
// can take, or it loaded but its first SCENE_OBJECTS objects are not all bitmaps.
enum scene_data_status {
    SCENE_DATA_LOADED,
    SCENE_DATA_NOT_LOADABLE,
    SCENE_DATA_NOT_BITMAPS,
};

// Called once by start-up on the main thread, after the colour depth and the screen mode are set
// so that every image arrives converted to them. Checks the file's structure first, since the
// library's loader does not survive a damaged file; then loads the bytes it checked and looks at
// the objects the scene draws (later objects are not looked at). The loaded data, or null with
// status saying why; the caller unloads it with unload_datafile.
DATAFILE *load_scene_data(const char *path, scene_data_status &status);

// Called by load_scene_data and by tests on any thread: true when objects 0 to
// SCENE_OBJECTS - 1 exist and are all bitmaps.
bool scene_data_is_complete(const DATAFILE *scene_data);

// The image of object n; the scene reaches its pictures through this alone.
inline BITMAP *scene_image(DATAFILE *scene_data, int object)
{
    return static_cast<BITMAP *>(scene_data[object].dat);
}
