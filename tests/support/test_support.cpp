// The library start, scratch files, file reading and writing and random numbers shared by tests.
#include "tests/support/test_support.h"

#include <allegro.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

bool start_headless_library()
{
    static bool started = install_allegro(SYSTEM_NONE, &errno, std::atexit) == 0;
    return started;
}

static std::string scratch_dir;

static void remove_scratch()
{
    std::error_code ignored;
    std::filesystem::remove_all(scratch_dir, ignored);
}

std::string make_fresh_folder()
{
    // create_directory fails on a folder that already exists, so another test's or another
    // run's folder is never shared. This works the same on Windows, which has no mkdtemp.
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    static std::random_device seed;
    for (int attempt = 0; attempt < 100; attempt++) {
        std::filesystem::path dir = base / ("zib_test_" + std::to_string(seed()));
        std::error_code error;
        if (std::filesystem::create_directory(dir, error))
            return dir.string();
    }
    return std::string();
}

std::string scratch_path(const std::string &name)
{
    if (scratch_dir.empty()) {
        scratch_dir = make_fresh_folder();
        if (scratch_dir.empty())
            std::abort();
        std::atexit(remove_scratch);
    }
    return scratch_dir + "/" + name;
}

bytes read_file(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool write_file(const std::string &path, const bytes &data)
{
    return write_file(path, data.data(), data.size());
}

bool write_file(const std::string &path, const unsigned char *data, std::size_t size)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
    out.close();
    return !out.fail();
}

std::uint32_t next_random(test_random &random)
{
    random.state ^= random.state << 13;
    random.state ^= random.state >> 17;
    random.state ^= random.state << 5;
    return random.state;
}
