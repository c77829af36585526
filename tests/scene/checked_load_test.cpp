// The scene data is loaded from the bytes its check read: a file replaced just after that read,
// or a name the library would read as an object inside another datafile, changes nothing, and
// nothing the load opened stays open.
#include "scene_support.h"

#include "scene/assets.h"
#include "tests/support/test_support.h"

#include <cstdio>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

// This test's link wraps the whole-file reader (-Wl,--wrap): after a real read it can put
// another file in place of the one just read, as someone racing the piece's start-up would.
extern "C" bool __real__Z15read_whole_filePKcmRSt6vectorIhSaIhEE(const char *path,
                                                                 std::size_t max_bytes,
                                                                 std::vector<unsigned char> &bytes);
static std::string replacement; // renamed over the file just read, once; empty: none

// The process's open descriptors, the one this reading opens included.
static long open_descriptors()
{
    const std::filesystem::directory_iterator fds("/proc/self/fd");
    return std::distance(begin(fds), end(fds));
}

extern "C" bool __wrap__Z15read_whole_filePKcmRSt6vectorIhSaIhEE(const char *path,
                                                                 std::size_t max_bytes,
                                                                 std::vector<unsigned char> &bytes)
{
    const bool read = __real__Z15read_whole_filePKcmRSt6vectorIhSaIhEE(path, max_bytes, bytes);
    if (!replacement.empty()) {
        std::rename(replacement.c_str(), path);
        replacement.clear();
    }
    return read;
}

TEST(SceneAssets, LoadsTheBytesItChecked)
{
    struct race_case {
        const char *name;
        const char *file;     // where the complete scene data is put
        const char *replaced; // the fixture renamed over it after the check's read, or null
    };
    const race_case cases[] = {
        {"replaced by a file of too few bitmaps", "zibdata.dat", "short.dat"},
        {"replaced by a damaged file", "zibdata.dat", "src/extra.bin"},
        {"a name holding '#'", "scene#data.dat", nullptr},
    };
    start_allegro_headless();
    const std::string fixtures = ZIB_FIXTURE_DIR;
    for (const race_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = make_fresh_folder();
        ASSERT_FALSE(dir.empty());
        const std::string path = dir + "/" + c.file;
        std::filesystem::copy_file(fixtures + "/complete.dat", path);
        if (c.replaced) {
            replacement = dir + "/replacement";
            std::filesystem::copy_file(fixtures + "/" + c.replaced, replacement);
        }
        const long descriptors = open_descriptors();
        scene_data_status status;
        DATAFILE *data = load_scene_data(path.c_str(), status);
        EXPECT_EQ(open_descriptors(), descriptors) << "a file of the load's left open";
        EXPECT_TRUE(replacement.empty()) << "the file was read";
        EXPECT_EQ(status, SCENE_DATA_LOADED);
        ASSERT_TRUE(data);
        EXPECT_TRUE(scene_data_is_complete(data));
        unload_datafile(data);
        replacement.clear();
        std::filesystem::remove_all(dir);
    }
}
