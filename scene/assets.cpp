// Loads the scene data and checks that it holds a bitmap in every place the scene draws from.
#include "scene/assets.h"

#include "datafile/datafile_load.h"

DATAFILE *load_scene_data(const char *path, scene_data_status &status)
{
    status = SCENE_DATA_NOT_LOADABLE;
    DATAFILE *scene_data = load_checked_datafile(path);
    if (!scene_data)
        return nullptr;
    if (!scene_data_is_complete(scene_data)) {
        unload_datafile(scene_data);
        status = SCENE_DATA_NOT_BITMAPS;
        return nullptr;
    }
    status = SCENE_DATA_LOADED;
    return scene_data;
}

bool scene_data_is_complete(const DATAFILE *scene_data)
{
    for (int object = 0; object < SCENE_OBJECTS; object++) {
        // The end marker is not a bitmap, so a short file stops here before reading past it.
        if (scene_data[object].type != DAT_BITMAP || !scene_data[object].dat)
            return false;
    }
    return true;
}
