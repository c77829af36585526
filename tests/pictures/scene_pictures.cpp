// Loads the built scene datafile for the picture tests, with one headless library start.
#include "scene_pictures.h"

#include "tests/support/test_support.h"

DATAFILE *load_scene_pictures(int depth)
{
    if (!start_headless_library())
        return nullptr;
    if (depth == 0) {
        set_color_conversion(COLORCONV_NONE);
    } else {
        set_color_depth(depth);
        set_color_conversion(COLORCONV_TOTAL);
    }
    return load_datafile(ZIB_DATAFILE);
}
