// Figures for drawing one frame of the scene, with and without doubling it onto a screen-sized
// bitmap, on the fixture data built into the build tree.
#include "app/present.h"
#include "scene/scene_pass.h"

#include <allegro.h>
#include <benchmark/benchmark.h>

// The bitmaps a scene figure draws with; null members mean the fixture could not be loaded.
struct scene_bench_state {
    DATAFILE *scene_data = nullptr;
    BITMAP *canvas = nullptr;
    BITMAP *target = nullptr;
    presenter presenting{};
};

// Starts Allegro headless at 16 bits and loads the fixture once for every figure; memory bitmaps
// stand in for the screen.
static const scene_bench_state &bench_scene()
{
    static scene_bench_state state = [] {
        scene_bench_state loaded;
        if (!system_driver && install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
            return loaded;
        set_color_depth(16);
        loaded.scene_data = load_datafile(ZIB_BUILD_DIR "/fixtures/complete.dat");
        loaded.canvas = create_bitmap(CANVAS_WIDTH, CANVAS_HEIGHT);
        loaded.target = create_bitmap(SCREEN_WIDTH, SCREEN_HEIGHT);
        if (loaded.target && !start_presenting(loaded.presenting, loaded.target, {0, 0, 2}))
            loaded.target = nullptr;
        return loaded;
    }();
    return state;
}

static bool bench_scene_ready(benchmark::State &state)
{
    const scene_bench_state &scene = bench_scene();
    if (scene.scene_data && scene.canvas && scene.target)
        return true;
    state.SkipWithError("cannot load " ZIB_BUILD_DIR "/fixtures/complete.dat; build fixture_data");
    return false;
}

// One pass of the loop as the piece runs it, optionally with the presentation.
static void bench_frames(benchmark::State &state, bool present)
{
    if (!bench_scene_ready(state))
        return;
    const scene_bench_state &scene = bench_scene();
    scene_state run;
    start_scene(run);
    for (auto _ : state) {
        draw_scene_pass(scene.canvas, run, scene.scene_data);
        if (present)
            present_canvas(scene.canvas, scene.target, scene.presenting);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

static void BM_scene_frame(benchmark::State &state)
{
    bench_frames(state, false);
}
BENCHMARK(BM_scene_frame);

static void BM_scene_frame_presented(benchmark::State &state)
{
    bench_frames(state, true);
}
BENCHMARK(BM_scene_frame_presented);

static void BM_present_canvas(benchmark::State &state)
{
    if (!bench_scene_ready(state))
        return;
    const scene_bench_state &scene = bench_scene();
    for (auto _ : state) {
        present_canvas(scene.canvas, scene.target, scene.presenting);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_present_canvas);
