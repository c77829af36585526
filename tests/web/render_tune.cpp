// Renders a tune offline as the piece plays it (first four channels, looping, volume 128) and
// writes the frames to standard output as signed 16-bit little-endian stereo.
//   render_tune TUNE_XM SECONDS
#include "music/mod.h"
#include "music/render.h"
#include "platform/file.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: render_tune TUNE_XM SECONDS\n");
        return 2;
    }
    std::vector<unsigned char> bytes;
    mod_render *render = nullptr;
    if (read_whole_file(argv[1], mod_max_file_bytes, bytes))
        render = open_mod_render(bytes.data(), bytes.size());
    if (!render) {
        std::fprintf(stderr, "render_tune: %s is no tune\n", argv[1]);
        return 2;
    }
    start_mod_render(render, 4, true);
    std::vector<std::int16_t> frames(2 * static_cast<std::size_t>(mod_sample_rate));
    for (int second = 0; second < std::atoi(argv[2]); second++) {
        render_mod_frames(render, frames.data(), mod_sample_rate, 128);
        std::fwrite(frames.data(), sizeof frames[0], frames.size(), stdout);
    }
    close_mod_render(render);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
