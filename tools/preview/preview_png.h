// Writing the preview picture as a PNG through the library's PNG add-on.
#pragma once

#include <allegro.h>

// Called by the preview and by tests on their one thread, with the library started: writes
// frame to path as an 8-bit RGB PNG at the add-on's best compression, each pixel the colour the
// frame's own depth gives it. False when the file cannot be written.
bool save_preview_png(const char *path, BITMAP *frame);
