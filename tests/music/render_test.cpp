// Offline rendering: channel muting, restart position, volume scale and the end of a tune.
#include "music/render.h"
#include "tests/music/render_probe.h"
#include "tests/music/tunes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

namespace
{

struct render_closer {
    void operator()(mod_render *render) const { close_mod_render(render); }
};
using render_ptr = std::unique_ptr<mod_render, render_closer>;

render_ptr open_tune(const xm_module &module)
{
    const std::vector<std::uint8_t> bytes = xm_file_bytes(module);
    return render_ptr(open_mod_render(bytes.data(), bytes.size()));
}

std::vector<std::int16_t> render(mod_render *render, int frames, int volume = 255)
{
    std::vector<std::int16_t> out(2 * frames);
    render_mod_frames(render, out.data(), frames, volume);
    return out;
}

int peak(const std::vector<std::int16_t> &frames)
{
    int result = 0;
    for (std::int16_t value : frames)
        result = std::max(result, std::abs(int(value)));
    return result;
}

double rms(const std::vector<std::int16_t> &frames)
{
    double sum = 0;
    for (std::int16_t value : frames)
        sum += double(value) * value;
    return std::sqrt(sum / frames.size());
}

// A clearly audible tone peaks in the thousands; the threshold only has to tell it from zero.
const int audible = 500;

struct mute_case {
    const char *name;
    int module_channels;
    std::vector<int> note_channels;
    int installed;
    bool sounds;
};

TEST(MusicRender, SoundsOnlyTheInstalledChannels)
{
    const mute_case cases[] = {
        {"8 channels, notes on 4-7, 4 installed", 8, {4, 5, 6, 7}, 4, false},
        {"8 channels, notes on 0-3, 4 installed", 8, {0, 1, 2, 3}, 4, true},
        {"8 channels, notes on 4-7, 8 installed", 8, {4, 5, 6, 7}, 8, true},
        {"4 channels, note on 3, 4 installed", 4, {3}, 4, true},
        {"4 channels, note on 1, 1 installed", 4, {1}, 1, false},
        {"4 channels, note on 0, 1 installed", 4, {0}, 1, true},
    };
    for (const mute_case &c : cases) {
        SCOPED_TRACE(c.name);
        render_ptr tune = open_tune(tone_tune(c.module_channels, {{c.note_channels}}));
        ASSERT_TRUE(tune);
        start_mod_render(tune.get(), c.installed, false);
        const int level = peak(render(tune.get(), mod_sample_rate));
        if (c.sounds)
            EXPECT_GT(level, audible);
        else
            EXPECT_EQ(level, 0);
    }
}

// Order 0 starts a tone, order 1 releases it: order 0 is heard again only if play goes back to
// it, which a restart position of 1 forbids.
TEST(MusicRender, LoopResumesAtTheRestartPosition)
{
    struct restart_case {
        int restart_position;
        bool order_0_again;
    };
    const restart_case cases[] = {{1, false}, {0, true}};
    for (const restart_case &c : cases) {
        SCOPED_TRACE(c.restart_position);
        render_ptr tune = open_tune(tone_tune(4, {{{0}}, {{0}, true}}, c.restart_position));
        ASSERT_TRUE(tune);
        start_mod_render(tune.get(), 4, true);

        // One pass is two 16-row patterns at speed 6 and 125 bpm: 3.84 s. Render four passes in
        // 10 ms pieces and note the order and level of each.
        const int piece = mod_sample_rate / 100;
        bool left_order_0 = false, order_0_again = false, sound_again = false;
        for (int i = 0; i < 4 * 384; ++i) {
            const int order = mod_render_order(tune.get());
            std::vector<std::int16_t> frames(2 * piece);
            ASSERT_EQ(render_mod_frames(tune.get(), frames.data(), piece, 255), std::size_t(piece))
                << "a looping tune never ends";
            if (order != 0)
                left_order_0 = true;
            else if (left_order_0)
                order_0_again = true;
            // Past the first pass (and the release's short fade) only order 0 can sound.
            if (i > 400 && peak(frames) > 0)
                sound_again = true;
        }
        EXPECT_TRUE(left_order_0);
        EXPECT_EQ(order_0_again, c.order_0_again);
        EXPECT_EQ(sound_again, c.order_0_again);
    }
}

TEST(MusicRender, VolumeScalesTheLevel)
{
    render_ptr tune = open_tune(tone_tune(4, {{{0, 1}}}));
    ASSERT_TRUE(tune);
    start_mod_render(tune.get(), 4, false);
    const std::vector<std::int16_t> full = render(tune.get(), mod_sample_rate / 2);
    ASSERT_GT(peak(full), audible);

    struct volume_case {
        int volume;
        double ratio; // of the level at 255
    };
    const volume_case cases[] = {{255, 1.0}, {128, 0.5}, {64, 0.25},
                                 {0, 0.0},   {300, 1.0}, {-7, 0.0}};
    for (const volume_case &c : cases) {
        SCOPED_TRACE(c.volume);
        start_mod_render(tune.get(), 4, false);
        const std::vector<std::int16_t> frames = render(tune.get(), mod_sample_rate / 2, c.volume);
        if (c.ratio == 1.0)
            EXPECT_EQ(frames, full) << "255 is the level as rendered";
        else if (c.ratio == 0.0)
            EXPECT_EQ(peak(frames), 0);
        else
            EXPECT_NEAR(rms(frames) / rms(full), c.ratio, 0.01);
    }
}

TEST(MusicRender, WithoutLoopTheTuneEndsInSilence)
{
    // One 16-row pattern, 1.92 s, the tone held to the end; libopenmpt finishes the last row's
    // ticks a little past that.
    render_ptr tune = open_tune(tone_tune(4, {{{0}}}));
    ASSERT_TRUE(tune);
    start_mod_render(tune.get(), 4, false);
    const int three_seconds = 3 * mod_sample_rate;
    std::vector<std::int16_t> frames(2 * three_seconds, 1);
    const std::size_t rendered = render_mod_frames(tune.get(), frames.data(), three_seconds, 255);
    EXPECT_GE(double(rendered) / mod_sample_rate, 1.92);
    EXPECT_LT(double(rendered) / mod_sample_rate, 2.1);
    EXPECT_GT(peak(std::vector<std::int16_t>(frames.begin(), frames.begin() + 2 * rendered)),
              audible);
    EXPECT_TRUE(std::all_of(frames.begin() + 2 * rendered, frames.end(),
                            [](std::int16_t v) { return v == 0; }));

    // Later calls give nothing from the tune; the stream form is the unsigned silence 0x8000.
    std::vector<std::int16_t> scratch(2 * 1024);
    std::vector<std::uint16_t> stream(2 * 1024, 0);
    render_mod_stream_frames(tune.get(), scratch.data(), stream.data(), 1024, 255);
    EXPECT_TRUE(
        std::all_of(stream.begin(), stream.end(), [](std::uint16_t v) { return v == 0x8000; }));
    std::fill(stream.begin(), stream.end(), 0);
    render_mod_stream_frames(nullptr, scratch.data(), stream.data(), 1024, 255);
    EXPECT_TRUE(
        std::all_of(stream.begin(), stream.end(), [](std::uint16_t v) { return v == 0x8000; }));
}

TEST(MusicRender, StartPlaysFromTheBeginningAgain)
{
    // The second order changes speed (F03) and global volume (G10), which a start must undo.
    xm_module module = tone_tune(4, {{{0}}, {{0}, true}});
    module.patterns[1].cells[1] = {0, 0, 0, 0x0f, 0x03};
    module.patterns[1].cells[2] = {0, 0, 0, 0x10, 0x10};
    render_ptr tune = open_tune(module);
    ASSERT_TRUE(tune);
    start_mod_render(tune.get(), 4, false);
    const std::vector<std::int16_t> first = render(tune.get(), mod_sample_rate);
    render(tune.get(), mod_sample_rate); // well into the second order
    start_mod_render(tune.get(), 4, false);
    EXPECT_EQ(mod_render_order(tune.get()), 0);
    EXPECT_EQ(render(tune.get(), mod_sample_rate), first);

    // The stream form is the signed form with its sign bit flipped.
    start_mod_render(tune.get(), 4, false);
    std::vector<std::int16_t> scratch(2 * mod_sample_rate);
    std::vector<std::uint16_t> stream(2 * mod_sample_rate);
    render_mod_stream_frames(tune.get(), scratch.data(), stream.data(), mod_sample_rate, 255);
    EXPECT_EQ(scratch, first) << "the scratch holds the signed frames";
    for (std::size_t i = 0; i < stream.size(); ++i)
        ASSERT_EQ(stream[i], std::uint16_t(first[i]) ^ 0x8000) << "value " << i;
}

// A song whose sub-songs take libopenmpt seconds to find (4.2 s here) opens, starts and renders
// its first fragment at once: nothing before play asks for the songs' lengths.
TEST(MusicRender, OpensWithoutScanningTheSongs)
{
    const std::vector<std::uint8_t> bytes = xm_file_bytes(slow_scan_tune());
    ASSERT_FALSE(bytes.empty());
    const auto start = std::chrono::steady_clock::now();
    render_ptr tune(open_mod_render(bytes.data(), bytes.size()));
    ASSERT_TRUE(tune);
    start_mod_render(tune.get(), 4, true);
    const std::vector<std::int16_t> frames = render(tune.get(), 2048);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 1.0);
    EXPECT_GT(peak(frames), audible);
}

} // namespace
