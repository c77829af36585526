// CPU cost of rendering the piece's tune through the music layer, per second of audio and per
// stream fragment (the work of one refill on the timer thread).
#include "music/mod.h"
#include "music/render.h"
#include "platform/file.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

// The fragment the player's refill callback renders at once.
const int fragment_frames = 2048;

// The tune as the piece plays it: its four channels, looping, at the piece's volume.
const int piece_channels = 4;
const int piece_volume = 128;

mod_render *open_tune(benchmark::State &state)
{
    std::vector<unsigned char> bytes;
    mod_render *render = read_whole_file(ZIB_BUILD_DIR "/zib.xm", mod_max_file_bytes, bytes)
                             ? open_mod_render(bytes.data(), bytes.size())
                             : nullptr;
    if (!render) {
        state.SkipWithError("cannot load " ZIB_BUILD_DIR "/zib.xm; build zib_tune_file");
        return nullptr;
    }
    start_mod_render(render, piece_channels, true);
    return render;
}

void BM_render_one_second(benchmark::State &state)
{
    mod_render *render = open_tune(state);
    if (!render)
        return;
    std::vector<std::int16_t> scratch(2 * fragment_frames);
    std::vector<std::uint16_t> buffer(2 * fragment_frames);
    for (auto _ : state) {
        for (int done = 0; done < mod_sample_rate; done += fragment_frames) {
            const int frames = std::min(fragment_frames, mod_sample_rate - done);
            render_mod_stream_frames(render, scratch.data(), buffer.data(), frames, piece_volume);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetLabel("zib.xm, 1 s: 44100 frames in 2048-frame fragments");
    close_mod_render(render);
}
BENCHMARK(BM_render_one_second)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_render_one_fragment(benchmark::State &state)
{
    mod_render *render = open_tune(state);
    if (!render)
        return;
    std::vector<std::int16_t> scratch(2 * fragment_frames);
    std::vector<std::uint16_t> buffer(2 * fragment_frames);
    for (auto _ : state) {
        render_mod_stream_frames(render, scratch.data(), buffer.data(), fragment_frames,
                                 piece_volume);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetLabel("zib.xm, 2048 frames, 46 ms of audio");
    close_mod_render(render);
}
BENCHMARK(BM_render_one_fragment)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
