// The built zib.xm as the player gets it: four channels, an intro that plays once, a loop of
// the right length, and a level that neither clips nor fades into the background.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "music/render.h"
#include "tests/music/render_probe.h"
#include "tests/support/test_support.h"

namespace
{

// Renders the tune once through, without looping, sounding only its first 'channels'.
std::vector<std::int16_t> render_once(const bytes &tune, int channels)
{
    std::vector<std::int16_t> out;
    mod_render *render = open_mod_render(tune.data(), tune.size());
    if (!render)
        return out;
    start_mod_render(render, channels, false);
    std::vector<std::int16_t> block(2 * 4096);
    for (;;) {
        std::size_t got = render_mod_frames(render, block.data(), 4096, mod_max_volume);
        out.insert(out.end(), block.begin(), block.begin() + 2 * got);
        if (got < 4096)
            break;
    }
    close_mod_render(render);
    return out;
}

double dbfs(double level)
{
    return 20.0 * std::log10(std::max(level, 1e-9) / 32768.0);
}

double rms(const std::vector<std::int16_t> &a, const std::vector<std::int16_t> *minus = nullptr)
{
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        double x = a[i] - (minus ? (*minus)[i] : 0);
        sum += x * x;
    }
    return a.empty() ? 0.0 : std::sqrt(sum / a.size());
}

class tune_file : public ::testing::Test
{
  protected:
    static void SetUpTestSuite() { tune = read_file(ZIB_TUNE_PATH); }
    static bytes tune;
};
bytes tune_file::tune;

TEST_F(tune_file, loads_with_four_channels)
{
    ASSERT_FALSE(tune.empty()) << "no " << ZIB_TUNE_PATH;
    mod_render *render = open_mod_render(tune.data(), tune.size());
    ASSERT_NE(render, nullptr);
    EXPECT_EQ(mod_render_channels(render), 4);
    close_mod_render(render);
}

TEST_F(tune_file, plays_the_intro_once_then_loops_for_a_minute_or_two)
{
    std::vector<std::int16_t> once = render_once(tune, 4);
    double seconds = double(once.size() / 2) / mod_sample_rate;
    EXPECT_GE(seconds, 60.0);
    EXPECT_LE(seconds, 120.0);

    // Looping: past the end the tune goes on, at an order after the intro's first one, and the
    // first order is not heard again.
    mod_render *render = open_mod_render(tune.data(), tune.size());
    ASSERT_NE(render, nullptr);
    start_mod_render(render, 4, true);
    std::vector<std::int16_t> block(2 * 4096);
    std::size_t frames = 0, end = once.size() / 2;
    int lowest_order_after_end = 1 << 30;
    while (frames < end + 30 * std::size_t(mod_sample_rate)) {
        ASSERT_EQ(render_mod_frames(render, block.data(), 4096, mod_max_volume), 4096u);
        frames += 4096;
        if (frames > end + std::size_t(mod_sample_rate))
            lowest_order_after_end = std::min(lowest_order_after_end, mod_render_order(render));
    }
    close_mod_render(render);
    EXPECT_GE(lowest_order_after_end, 1);
}

TEST_F(tune_file, never_clips_and_is_not_faint_and_every_channel_is_heard)
{
    // Mixing is linear, so the difference of renders with k+1 and k channels is channel k.
    std::vector<std::vector<std::int16_t>> upto(5);
    for (int channels = 1; channels <= 4; ++channels)
        upto[channels] = render_once(tune, channels);
    upto[0].assign(upto[4].size(), 0);
    for (const auto &r : upto)
        ASSERT_EQ(r.size(), upto[4].size());

    const std::vector<std::int16_t> &full = upto[4];
    int peak = 0;
    for (std::int16_t x : full)
        peak = std::max(peak, std::abs(int(x)));
    double loudness = dbfs(rms(full));
    EXPECT_LT(dbfs(peak), -0.5) << "peak " << peak;
    EXPECT_GT(dbfs(peak), -9.0) << "peak " << peak;
    EXPECT_GT(loudness, -24.0);
    for (int channel = 0; channel < 4; ++channel)
        EXPECT_GT(dbfs(rms(upto[channel + 1], &upto[channel])), loudness - 15.0)
            << "channel " << channel;
}

TEST_F(tune_file, peaks_close_to_full_scale_and_never_clips_through_the_loop_seam)
{
    // Rendered as the piece plays it, looping, for the whole tune and then its loop once more,
    // so the seam and everything either side of it are heard. The loudest moment is where the
    // kick, the bass and the hook land together under the held counter-line; -0.2 dBFS leaves
    // room for the interpolation's overshoot.
    const std::size_t once = render_once(tune, 4).size() / 2;
    mod_render *render = open_mod_render(tune.data(), tune.size());
    ASSERT_NE(render, nullptr);
    start_mod_render(render, 4, true);
    std::vector<std::int16_t> block(2 * 4096);
    int peak = 0, full_scale = 0;
    for (std::size_t frames = 0; frames < 2 * once; frames += 4096) {
        ASSERT_EQ(render_mod_frames(render, block.data(), 4096, mod_max_volume), 4096u);
        for (std::int16_t x : block) {
            peak = std::max(peak, std::abs(int(x)));
            full_scale += x == INT16_MAX || x == INT16_MIN;
        }
    }
    close_mod_render(render);
    EXPECT_EQ(full_scale, 0) << "samples at full scale: the mix clips";
    EXPECT_LE(dbfs(peak), -0.2) << "peak " << peak;
    EXPECT_GE(dbfs(peak), -1.5) << "peak " << peak;
}

} // namespace
