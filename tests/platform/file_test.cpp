// Whole-file reading: what it refuses, and the words it gives for each refusal.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

TEST(WholeFile, SaysWhyItRefusesAndReadsWhatItDoesNotRefuse)
{
    char dir_template[] = "/tmp/zib-file-test.XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    const std::string dir = dir_template;
    auto make_file = [&](const char *name, const std::string &text) {
        FILE *file = std::fopen((dir + "/" + name).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        std::fputs(text.c_str(), file);
        std::fclose(file);
    };
    make_file("ten", "0123456789");
    make_file("empty", "");
    ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0755), 0);
    // A FIFO with no writer would hold up a plain open for ever.
    ASSERT_EQ(mkfifo((dir + "/fifo").c_str(), 0644), 0);

    struct file_case {
        const char *name;
        std::size_t max_bytes;
        const char *reason; // empty: read whole
    };
    const file_case cases[] = {
        {"ten", 10, ""},
        {"empty", 0, ""},
        {"ten", 9, "too big (10 bytes, at most 9)"},
        {"missing", 100, "missing"},
        {"ten/below", 100, "missing"},
        {"folder", 100, "not a regular file"},
        {"fifo", 100, "not a regular file"},
    };
    for (const file_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir + "/" + c.name;
        EXPECT_EQ(why_file_is_refused(path.c_str(), c.max_bytes), c.reason);
        std::vector<unsigned char> bytes;
        EXPECT_EQ(read_whole_file(path.c_str(), c.max_bytes, bytes), *c.reason == '\0');
    }
    std::filesystem::remove_all(dir);
}

} // namespace
