// Loading a datafile from the very bytes its check passed.
#pragma once

#include <allegro.h>

// Called by load_scene_data on the main thread, after the colour depth and the screen mode are
// set: reads the file at path once, checks those bytes (datafile_bytes_are_loadable) and has the
// library load the same bytes, so that a file changed or replaced after the check never reaches
// the loader. Null when the file is refused (as read_whole_file refuses), fails the check or
// does not load. Where the platform gives no way to hand the library bytes (see the variant
// built), the library reads the path again after the check: on Windows with the file held open
// against writers meanwhile.
DATAFILE *load_checked_datafile(const char *path);
