// The player's calls without a sound device: loading by content, refusals, and install_mod.
#include "music/mod.h"
#include "tests/music/tunes.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>
#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace
{

class MusicLoad : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = make_fresh_folder();
        ASSERT_FALSE(dir.empty());
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::string dir;
};

TEST_F(MusicLoad, RefusesWhatIsNoPlayableModule)
{
    struct bad_input {
        const char *name;
        std::string path;
    };
    ASSERT_TRUE(write_file(dir + "/empty.xm", {}));
    const std::string text = "This is a plain text file and no module at all.\n";
    std::vector<std::uint8_t> garbage;
    for (int i = 0; i < 100; ++i)
        garbage.insert(garbage.end(), text.begin(), text.end());
    ASSERT_TRUE(write_file(dir + "/garbage.xm", garbage));
    // A valid module at the front of a sparse file past the 32 MiB cap.
    ASSERT_TRUE(write_file(dir + "/huge.xm", xm_file_bytes(tone_tune(4, {{{0}}}))));
    // One byte written past the end, not resize_file: MinGW's ftruncate64 first looks up the
    // file's volume and its free space, and under Wine that can fail with "File too large".
    {
        std::fstream huge(dir + "/huge.xm", std::ios::in | std::ios::out | std::ios::binary);
        huge.seekp(mod_max_file_bytes);
        huge.put(0);
        ASSERT_TRUE(huge.good());
    }
    ASSERT_EQ(std::filesystem::file_size(dir + "/huge.xm"), mod_max_file_bytes + 1);
    ASSERT_TRUE(std::filesystem::create_directory(dir + "/folder.xm"));

    std::vector<bad_input> cases = {
        {"missing", dir + "/missing.xm"},  {"empty", dir + "/empty.xm"},
        {"garbage", dir + "/garbage.xm"},  {"over the size cap", dir + "/huge.xm"},
        {"directory", dir + "/folder.xm"}, {"empty name", ""},
    };
#ifndef _WIN32
    // A FIFO with no writer would block a plain open for ever.
    ASSERT_EQ(mkfifo((dir + "/fifo.xm").c_str(), 0644), 0);
    cases.push_back({"fifo", dir + "/fifo.xm"});
#endif
    for (const bad_input &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load_mod(c.path.c_str()), nullptr);
    }
    EXPECT_EQ(load_mod(nullptr), nullptr);
}

TEST_F(MusicLoad, RecognisesModulesByContentNotName)
{
    struct good_input {
        const char *name;
        std::vector<std::uint8_t> bytes;
    };
    const good_input cases[] = {
        {"tune.xm", xm_file_bytes(tone_tune(4, {{{0}}}))},
        {"protracker.xm", protracker_bytes()},
        {"extended.mod", xm_file_bytes(tone_tune(8, {{{0}}}))},
    };
    for (const good_input &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        ASSERT_TRUE(write_file(path, c.bytes));
        EXPECT_NE(load_mod(path.c_str()), nullptr);
    }
}

TEST(MusicInstall, RefusesWithoutADigitalDriver)
{
    ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
    // Before install_sound and after installing the null driver alike.
    for (int channels : {4, 0, 33})
        EXPECT_LT(install_mod(channels), 0) << channels;
    if (install_sound(DIGI_NONE, MIDI_NONE, nullptr) == 0) {
        for (int channels : {4, 1, 32})
            EXPECT_LT(install_mod(channels), 0) << channels;
    }
    // Without an installed player these do nothing, and must not crash.
    set_mod_volume(128);
    play_mod(nullptr, TRUE);
}

} // namespace
