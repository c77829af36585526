// The preview picture's file: the frame as the library's PNG add-on writes it.
#include "tools/preview/preview_png.h"

#include <loadpng.h>
#include <zlib.h>

bool save_preview_png(const char *path, BITMAP *frame)
{
    // The picture sits in the repository, so every byte it need not take counts.
    _png_compression_level = Z_BEST_COMPRESSION;
    return save_png(path, frame, nullptr) == 0;
}
