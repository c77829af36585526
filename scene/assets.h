// Where the scene's images sit in the scene data file, addressed by position alone.
#pragma once

#include <allegro.h>

// Object numbers in "zibdata.dat". The layer numbers give the drawing order within a dancer and
// are not in the order of the objects in the file.
enum {
    TILE_FIRST_OBJECT = 0,    // tiles 0-3: tile value v shows object v - 1
    LAYER5_FIRST_OBJECT = 4,  // head, frames 0-2
    LAYER1_FIRST_OBJECT = 7,  // frames 0-3
    LAYER3_FIRST_OBJECT = 11, // frames 0-3
    LAYER2_FIRST_OBJECT = 15, // frames 0-3
    LAYER4_FIRST_OBJECT = 19, // frames 0-3
    SCENE_OBJECTS = 23,
};

// Called by start-up on the main thread right after loading: true when objects 0 to 22 exist and
// are all bitmaps. Later objects are not looked at.
bool scene_data_is_complete(const DATAFILE *scene_data);

// The image of object n; the scene reaches its pictures through this alone.
inline BITMAP *scene_image(DATAFILE *scene_data, int object)
{
    return static_cast<BITMAP *>(scene_data[object].dat);
}
