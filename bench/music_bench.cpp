// CPU cost of rendering the 4-channel stand-in tune through the music layer, per second of audio
// and per stream fragment (the work of one refill on the timer thread).
#include "music/render.h"
#include "tools/xm/fixture_tune.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace
{

// The fragment the player's refill callback renders at once.
const int fragment_frames = 1024;

mod_render *open_fixture()
{
    const std::vector<std::uint8_t> bytes = xm_file_bytes(fixture_tune());
    mod_render *render = open_mod_render(bytes.data(), bytes.size());
    if (render)
        start_mod_render(render, 4, true);
    return render;
}

void BM_render_one_second(benchmark::State &state)
{
    mod_render *render = open_fixture();
    if (!render) {
        state.SkipWithError("the fixture tune does not load");
        return;
    }
    std::vector<std::uint16_t> buffer(2 * fragment_frames);
    for (auto _ : state) {
        for (int done = 0; done < mod_sample_rate; done += fragment_frames) {
            const int frames = std::min(fragment_frames, mod_sample_rate - done);
            render_mod_stream_frames(render, buffer.data(), frames, 128);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetLabel("1 s: 44100 frames in 1024-frame fragments");
    close_mod_render(render);
}
BENCHMARK(BM_render_one_second)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void BM_render_one_fragment(benchmark::State &state)
{
    mod_render *render = open_fixture();
    if (!render) {
        state.SkipWithError("the fixture tune does not load");
        return;
    }
    std::vector<std::uint16_t> buffer(2 * fragment_frames);
    for (auto _ : state) {
        render_mod_stream_frames(render, buffer.data(), fragment_frames, 128);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetLabel("1024 frames, 23 ms of audio");
    close_mod_render(render);
}
BENCHMARK(BM_render_one_fragment)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

} // namespace
