// Whole-file reading: the bytes of a plain file up to the cap, a refusal, without waiting, for
// everything else the platform can put in a file's place, and the words given for each refusal.
#include "platform/file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace
{

class WholeFile : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        dir = std::filesystem::temp_directory_path() /
              ("zib-file-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        ASSERT_TRUE(std::filesystem::create_directory(dir));
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::string write(const char *name, const std::vector<unsigned char> &bytes)
    {
        std::string path = (dir / name).string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char *>(bytes.data()), bytes.size());
        return path;
    }
    std::filesystem::path dir;
};

TEST_F(WholeFile, ReadsPlainFilesUpToTheCap)
{
    std::vector<unsigned char> bytes(1000);
    for (std::size_t i = 0; i < bytes.size(); i++)
        bytes[i] = static_cast<unsigned char>(i * 7);
    bytes[10] = 0x1a; // Ctrl+Z, which ends a file read in text mode on Windows
    bytes[11] = '\r';
    bytes[12] = '\n';
    const std::string path = write("tune.xm", bytes);

    std::vector<unsigned char> got = {1, 2, 3};
    EXPECT_TRUE(read_whole_file(path.c_str(), 1000, got));
    EXPECT_EQ(got, bytes);
    EXPECT_FALSE(read_whole_file(path.c_str(), 999, got));
    EXPECT_TRUE(got.empty());

    const std::string empty = write("empty", {});
    got = {1};
    EXPECT_TRUE(read_whole_file(empty.c_str(), 1000, got));
    EXPECT_TRUE(got.empty());
}

TEST_F(WholeFile, RefusesWhatIsNoPlainFileWithoutWaiting)
{
    std::filesystem::create_directory(dir / "folder");
    std::vector<std::string> paths = {(dir / "missing").string(), (dir / "folder").string(), ""};
#ifdef _WIN32
    // A pipe whose server never writes: a read from it would wait for ever.
    HANDLE pipe = CreateNamedPipeA("\\\\.\\pipe\\zib-file-test", PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                   1, 4096, 4096, 0, NULL);
    ASSERT_NE(pipe, INVALID_HANDLE_VALUE);
    for (const char *device : {"CON", "CONIN$", "NUL", "nul.xm", "\\\\.\\pipe\\zib-file-test"})
        paths.push_back(device);
#else
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    for (const std::string &device :
         {fifo, std::string("/dev/null"), std::string("/dev/zero"), std::string("/dev/tty")})
        paths.push_back(device);
    // A regular file whose size says more than it reads: sysfs gives every attribute 4096 bytes
    // and reads a few ("0-14\n").
    paths.push_back("/sys/devices/system/cpu/online");
#endif
    for (const std::string &path : paths) {
        SCOPED_TRACE(path);
        std::vector<unsigned char> got = {1};
        EXPECT_FALSE(read_whole_file(path.c_str(), 1 << 20, got));
        EXPECT_TRUE(got.empty());
    }
    std::vector<unsigned char> got;
    EXPECT_FALSE(read_whole_file(nullptr, 1 << 20, got));
#ifdef _WIN32
    CloseHandle(pipe);
#endif
}

TEST_F(WholeFile, SaysWhyItRefusesAndReadsWhatItDoesNotRefuse)
{
    write("ten", {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9'});
    write("empty", {});
    std::filesystem::create_directory(dir / "folder");
    struct file_case {
        const char *name;
        std::size_t max_bytes;
        const char *reason; // empty: read whole
    };
    std::vector<file_case> cases = {
        {"ten", 10, ""},
        {"empty", 0, ""},
        {"ten", 9, "too big (10 bytes, at most 9)"},
        {"missing", 100, "missing"},
        {"folder", 100, "not a regular file"},
    };
#ifndef _WIN32
    // A FIFO with no writer would hold up a plain open for ever.
    ASSERT_EQ(mkfifo((dir / "fifo").string().c_str(), 0644), 0);
    cases.push_back({"fifo", 100, "not a regular file"});
    cases.push_back({"ten/below", 100, "missing"});
#endif
    for (const file_case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (dir / c.name).string();
        EXPECT_EQ(why_file_is_refused(path.c_str(), c.max_bytes), c.reason);
        std::vector<unsigned char> bytes;
        EXPECT_EQ(read_whole_file(path.c_str(), c.max_bytes, bytes), *c.reason == '\0');
    }
#ifdef _WIN32
    EXPECT_EQ(why_file_is_refused("NUL", 100), "not a regular file");
#endif
}

} // namespace
