// Builds the small datafiles that the tests and benchmarks load in place of the scene's own.
//
// Usage: make_fixture_data <path of Allegro's dat tool> <output folder>
//
// The pictures are drawn here, saved as BMPs into <output folder>/src, and packed by dat in a
// fixed order (-n0) without grabber information (-s1), so every build writes the same bytes.
// The geometry and colours of every picture are in tools/datafile/fixture_layout.h.
//
// | File          | Objects                                   | Shows                         |
// |---------------|-------------------------------------------|-------------------------------|
// | complete.dat  | the 23 fixture_objects at 24 bits, one    | where tiles and layers land,  |
// |               | colour each on pink                       | drawing order, a golden frame |
// | depth24.dat   | 23 copies of fixture_depth_sprite, 24 bit | pink is transparent           |
// | depth8.dat    | the same at 8 bits, pink as index 0       | 8-bit images are opaque       |
// | extras.dat    | complete.dat's 23 bitmaps, then a DATA    | objects after 22 are ignored  |
// |               | object (23) and a FONT object (24)        |                               |
// | short.dat     | complete.dat's first 22 bitmaps           | too short for the scene       |
// | nonbitmap.dat | complete.dat with object 11 a DATA object | a non-bitmap in the scene's   |
// |               | instead (23 objects in all)               | places                        |
//
// The depth files are whole scenes, so the program itself can be run on them.
#include "tools/datafile/fixture_layout.h"

#include <allegro.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

extern char **environ;

namespace fs = std::filesystem;

// One call of dat: the object type to grab as, and the source files in order. A series names
// `count` files <series>NN.bmp from `first` on; a count of 0 names the single file `series`.
struct pack_step {
    const char *type;
    const char *series;
    int first;
    int count;
};

struct fixture_file {
    const char *name;
    std::vector<pack_step> steps;
};

static const fixture_file fixture_files[] = {
    {"complete.dat", {{"BMP", "obj", 0, FIXTURE_OBJECTS}}},
    {"depth24.dat", {{"BMP", "depth24_", 0, FIXTURE_OBJECTS}}},
    {"depth8.dat", {{"BMP", "depth8_", 0, FIXTURE_OBJECTS}}},
    {"extras.dat",
     {{"BMP", "obj", 0, FIXTURE_OBJECTS},
      {"DATA", "extra.bin", 0, 0},
      {"FONT", "depth8_00.bmp", 0, 0}}},
    {"short.dat", {{"BMP", "obj", 0, FIXTURE_OBJECTS - 1}}},
    {"nonbitmap.dat",
     {{"BMP", "obj", 0, FIXTURE_NONBITMAP_OBJECT},
      {"DATA", "extra.bin", 0, 0},
      {"BMP", "obj", FIXTURE_NONBITMAP_OBJECT + 1,
       FIXTURE_OBJECTS - FIXTURE_NONBITMAP_OBJECT - 1}}},
};

static std::string series_file(const char *series, int n)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%02d.bmp", series, n);
    return name;
}

// A picture at 24 bits: pink everywhere but its painted rectangle.
static bool save_image_24(const fs::path &path, const fixture_image &image)
{
    set_color_depth(24);
    BITMAP *bmp = create_bitmap(image.width, image.height);
    if (!bmp)
        return false;
    clear_to_color(bmp, makecol(255, 0, 255));
    rectfill(bmp, image.opaque_x, image.opaque_y, image.opaque_x + image.opaque_width - 1,
             image.opaque_y + image.opaque_height - 1, makecol(image.r, image.g, image.b));
    bool saved = save_bmp(path.c_str(), bmp, nullptr) == 0;
    destroy_bitmap(bmp);
    return saved;
}

// The same picture at 8 bits: index 0 (pink in the file's palette) around index 1.
static bool save_image_8(const fs::path &path, const fixture_image &image)
{
    PALETTE palette;
    for (int i = 0; i < PAL_SIZE; i++)
        palette[i].r = palette[i].g = palette[i].b = 0;
    palette[0].r = 63;
    palette[0].b = 63;
    palette[1].r = image.r / 4;
    palette[1].g = image.g / 4;
    palette[1].b = image.b / 4;
    set_color_depth(8);
    BITMAP *bmp = create_bitmap(image.width, image.height);
    if (!bmp)
        return false;
    clear_to_color(bmp, 0);
    rectfill(bmp, image.opaque_x, image.opaque_y, image.opaque_x + image.opaque_width - 1,
             image.opaque_y + image.opaque_height - 1, 1);
    bool saved = save_bmp(path.c_str(), bmp, palette) == 0;
    destroy_bitmap(bmp);
    return saved;
}

static bool save_sources(const fs::path &src)
{
    for (int n = 0; n < FIXTURE_OBJECTS; n++) {
        if (!save_image_24(src / series_file("obj", n), fixture_objects[n]) ||
            !save_image_24(src / series_file("depth24_", n), fixture_depth_sprite) ||
            !save_image_8(src / series_file("depth8_", n), fixture_depth_sprite))
            return false;
    }
    FILE *extra = std::fopen((src / "extra.bin").c_str(), "wb");
    if (!extra)
        return false;
    bool written = std::fputs("not a picture\n", extra) >= 0;
    return std::fclose(extra) == 0 && written;
}

// Runs dat with its arguments as given, without a shell, its listing on stdout discarded.
static bool run_dat(const std::vector<std::string> &args)
{
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int failed = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed)
        return false;
    int status;
    if (waitpid(pid, &status, 0) != pid)
        return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

static bool pack(const std::string &dat_tool, const fs::path &src, const fs::path &out,
                 const fixture_file &file)
{
    fs::path target = out / file.name;
    std::error_code ignored;
    // dat adds to an existing file, so a stale one would keep its old objects.
    fs::remove(target, ignored);
    for (const pack_step &step : file.steps) {
        std::vector<std::string> args = {dat_tool, "-a", "-n0",     "-s1",
                                         "-c0",    "-t", step.type, target.string()};
        if (step.count == 0)
            args.push_back((src / step.series).string());
        for (int n = step.first; n < step.first + step.count; n++)
            args.push_back((src / series_file(step.series, n)).string());
        if (!run_dat(args))
            return false;
    }
    return true;
}

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_fixture_data <dat tool> <output folder>\n");
        return 2;
    }
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0) {
        std::fprintf(stderr, "make_fixture_data: cannot start Allegro\n");
        return 1;
    }
    fs::path out = argv[2];
    fs::path src = out / "src";
    std::error_code error;
    fs::create_directories(src, error);
    if (error) {
        std::fprintf(stderr, "make_fixture_data: cannot create %s\n", src.c_str());
        return 1;
    }
    if (!save_sources(src)) {
        std::fprintf(stderr, "make_fixture_data: cannot write the pictures into %s\n", src.c_str());
        return 1;
    }
    for (const fixture_file &file : fixture_files) {
        if (!pack(argv[1], src, out, file)) {
            std::fprintf(stderr, "make_fixture_data: dat failed on %s\n", file.name);
            return 1;
        }
    }
    return 0;
}
END_OF_MAIN()
