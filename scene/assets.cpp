// Checks that the loaded scene data holds a bitmap in every place the scene draws from.
#include "scene/assets.h"

bool scene_data_is_complete(const DATAFILE *scene_data)
{
    for (int object = 0; object < SCENE_OBJECTS; object++) {
        // The end marker is not a bitmap, so a short file stops here before reading past it.
        if (scene_data[object].type != DAT_BITMAP || !scene_data[object].dat)
            return false;
    }
    return true;
}
