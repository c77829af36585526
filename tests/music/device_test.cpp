// The player through Allegro's digital sound, each case in a child process whose ALSA output is
// captured into a WAV file; needs an X display (the library's system driver), no sound card.
#include "music/mod.h"
#include "music/sound_driver.h"
#include "tests/music/tunes.h"
#include "tests/support/test_support.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <libopenmpt/libopenmpt.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sys/wait.h>
#include <unistd.h>

// The slow render: this test's link wraps libopenmpt's render call (-Wl,--wrap), so that one
// call of the child's choosing keeps the refill busy after its frames are written, as a tune
// whose loop point takes long to render or a timer thread held up by load would.
extern "C" std::size_t __real_openmpt_module_read_interleaved_stereo(openmpt_module *module,
                                                                     std::int32_t rate,
                                                                     std::size_t count,
                                                                     std::int16_t *frames);
static std::atomic<int> renders_before_slow{-1};
static int slow_render_ms = 0;

extern "C" std::size_t __wrap_openmpt_module_read_interleaved_stereo(openmpt_module *module,
                                                                     std::int32_t rate,
                                                                     std::size_t count,
                                                                     std::int16_t *frames)
{
    const std::size_t got =
        __real_openmpt_module_read_interleaved_stereo(module, rate, count, frames);
    if (renders_before_slow.fetch_sub(1) == 0)
        usleep(slow_render_ms * 1000);
    return got;
}

namespace
{

struct device_case {
    const char *name;
    xm_module tune;
    int loop;
    int volume;
    int later_volume; // set half a second into play; -1: none
    bool sounds;      // some captured value strays from silence
    bool ends_silent; // the last part of the capture is silence
    int slow_ms = 0;  // one render, a second into play, takes this much longer
    int held_ms = 0;  // the library's timer thread, which also refills, held up a second in
    // The library's own ALSA driver rather than the piece's, which refills before it mixes: the
    // player's timer is then the only refill, as on Windows.
    bool library_driver = false;
};

// Another of the library's timer callbacks, which holds the timer thread up once, as load does.
static std::atomic<int> ticks_before_hold{-1};
static int hold_ms = 0;
static void hold_timer_thread()
{
    if (ticks_before_hold.fetch_sub(1) == 0)
        usleep(hold_ms * 1000);
}

// A tune whose sound never comes again within a few thousand frames: one held note of a long
// looped sample of noise.
xm_module noise_tune()
{
    xm_module module = tone_tune(4, {{{0}}});
    std::vector<std::int16_t> &data = module.instruments[0].sample.data;
    data.clear();
    std::uint32_t state = 12345;
    for (int i = 0; i < 60000; ++i) {
        state = state * 1664525u + 1013904223u;
        data.push_back(static_cast<std::int16_t>(static_cast<int>(state >> 16) - 32768) / 2);
    }
    module.instruments[0].sample.loop_length = 60000;
    return module;
}

// Exit codes of the child, one per step that can go wrong.
enum child_status {
    CHILD_OK = 0,
    CHILD_NO_SOUND = 3,
    CHILD_BAD_CHANNELS_ACCEPTED = 4,
    CHILD_NO_INSTALL = 5,
    CHILD_NO_LOAD = 6,
};

// Runs in the child: the start-up the piece does, then plays for a while and returns through
// the exit-time clean-ups (the player's, then the library's, which closes the capture).
int play_in_child(const device_case &c, const std::string &dir)
{
    setenv("HOME", dir.c_str(), 1);
    // Or the PulseAudio library, asked by ALSA's hook, leaves a /tmp/pulse-* folder behind.
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    // ALSA's chatter goes to a file; should that fail, it only goes to the test's output.
    FILE *chatter = std::freopen((dir + "/stderr.txt").c_str(), "w", stderr);
    static_cast<void>(chatter);
    if (allegro_init() != 0)
        return CHILD_NO_SOUND;
    install_timer();
    reserve_voices(16, -1);
    if (!c.library_driver)
        offer_recovering_sound_driver();
    if (install_sound(DIGI_AUTODETECT, MIDI_NONE, nullptr) < 0)
        return CHILD_NO_SOUND;
    if (install_mod(0) >= 0 || install_mod(33) >= 0 || install_mod(-1) >= 0)
        return CHILD_BAD_CHANNELS_ACCEPTED;
    if (install_mod(4) < 0 || install_mod(4) < 0)
        return CHILD_NO_INSTALL;
    const std::string path = dir + "/tune.xm";
    mod_tune *tune = write_xm_file(c.tune, path) ? load_mod(path.c_str()) : nullptr;
    if (!tune)
        return CHILD_NO_LOAD;
    set_mod_volume(c.volume);
    slow_render_ms = c.slow_ms;
    renders_before_slow = c.slow_ms > 0 ? 20 : -1;
    hold_ms = c.held_ms;
    ticks_before_hold = c.held_ms > 0 ? 100 : -1;
    if (c.held_ms > 0 && install_int(hold_timer_thread, 10) != 0)
        return CHILD_NO_INSTALL;
    play_mod(tune, c.loop);
    rest(500);
    if (c.later_volume >= 0)
        set_mod_volume(c.later_volume);
    // The file device takes a period or two at each of the driver's turns, which come a period
    // apart: about one and a half times as fast as it plays. 1.5 s of that hold the 16-row tune
    // (1.9 s), the stream's latency and the silent tail after it.
    rest(1500);
    return CHILD_OK;
}

// The captured stereo values: Allegro hands ALSA unsigned 16-bit samples, silence 0x8000.
std::vector<std::uint16_t> captured_values(const std::string &wav)
{
    bytes data = read_file(wav);
    std::vector<std::uint16_t> values;
    for (std::size_t i = 44; i + 1 < data.size(); i += 2)
        values.push_back(std::uint16_t(data[i] | data[i + 1] << 8));
    return values;
}

// Stretches of 512 frames that carry sound and come again, value for value, 1024 to 8192 frames
// later (in steps of 1024): a stream whose half was not refilled in time plays it again.
int repeated_stretches(const std::vector<std::uint16_t> &values)
{
    const std::size_t block = 2 * 512, step = 2 * 1024, farthest = 8 * step;
    int repeats = 0;
    for (std::size_t at = 0; at + farthest + block <= values.size(); at += block) {
        const auto here = values.begin() + static_cast<std::ptrdiff_t>(at);
        if (std::all_of(here, here + block, [&](std::uint16_t v) { return v == *here; }))
            continue;
        for (std::size_t lag = step; lag <= farthest; lag += step)
            if (std::equal(here, here + block, here + static_cast<std::ptrdiff_t>(lag))) {
                repeats++;
                break;
            }
    }
    return repeats;
}

bool near_silence(std::uint16_t value, int tolerance)
{
    return std::abs(int(value) - 0x8000) <= tolerance;
}

// What a fragment that reached the mixer half-made sounds like, in one channel of the capture:
// rendered silence not yet converted is a flat run far from 0x8000, and rendered sound not yet
// converted has its sign flipped, so it leaps by half the range at every zero crossing. Empty
// when neither is there.
std::string half_made_sound(const std::vector<std::uint16_t> &values)
{
    for (std::size_t channel = 0; channel < 2; ++channel) {
        std::size_t run = 0;
        for (std::size_t i = channel + 2; i < values.size(); i += 2) {
            const int value = int(values[i]) - 0x8000, before = int(values[i - 2]) - 0x8000;
            run = value == before && std::abs(value) > 8000 ? run + 1 : 0;
            if (run >= 256)
                return "a flat run at " + std::to_string(value) + " ending at value " +
                       std::to_string(i);
            if (std::abs(value - before) > 16384)
                return "a leap from " + std::to_string(before) + " to " + std::to_string(value) +
                       " at value " + std::to_string(i);
        }
    }
    return "";
}

TEST(MusicDevice, PlaysThroughAnAudioStream)
{
    if (!std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs an X display";
    const device_case cases[] = {
        {"looping tone", tone_tune(4, {{{0}}}), TRUE, 255, -1, true, false},
        {"tone without loop", tone_tune(4, {{{0}}}), FALSE, 255, -1, true, true},
        {"volume 0", tone_tune(4, {{{0}}}), TRUE, 0, -1, false, true},
        {"volume 0 while playing", tone_tune(4, {{{0}}}), TRUE, 255, 0, true, true},
        {"notes only beyond the 4 channels", tone_tune(8, {{{4, 5, 6, 7}}}), TRUE, 255, -1, false,
         true},
        {"quiet tune, one render 200 ms late", tone_tune(4, {{{}}}), TRUE, 255, -1, false, true,
         200},
        {"tone, one render 200 ms late", tone_tune(4, {{{0}}}), TRUE, 255, -1, true, false, 200},
        {"noise, the timer thread held up 150 ms", noise_tune(), TRUE, 255, -1, true, false, 0,
         150},
        {"noise through the library's driver", noise_tune(), TRUE, 255, -1, true, false, 0, 0,
         true},
    };
    for (const device_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = make_fresh_folder();
        ASSERT_FALSE(dir.empty());
        {
            std::ofstream asoundrc(dir + "/.asoundrc");
            asoundrc << "pcm.!default { type file slave.pcm \"null\" file \"" << dir
                     << "/out.wav\" format \"wav\" }\n";
        }
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
            std::exit(play_in_child(c, dir));
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "the child died; clean-up crashed?";
        ASSERT_EQ(WEXITSTATUS(status), CHILD_OK);

        // The file device runs faster than real time, so positions in the capture say little
        // about time; what it holds does.
        const std::vector<std::uint16_t> values = captured_values(dir + "/out.wav");
        ASSERT_GT(values.size(), 2u * 44100 / 2) << "half a second at least";
        const bool sounds = !std::all_of(values.begin(), values.end(),
                                         [](std::uint16_t v) { return near_silence(v, 100); });
        const std::size_t tail = 2 * 44100 / 5;
        const bool ends_silent = std::all_of(values.end() - tail, values.end(),
                                             [](std::uint16_t v) { return near_silence(v, 1); });
        EXPECT_EQ(half_made_sound(values), "");
        if (c.held_ms > 0 || c.library_driver) {
            EXPECT_EQ(repeated_stretches(values), 0);
        }
        EXPECT_EQ(sounds, c.sounds);
        EXPECT_EQ(ends_silent, c.ends_silent);
        std::filesystem::remove_all(dir);
    }
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
END_OF_MAIN()
