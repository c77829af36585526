// The recorder run on the fixture data and tune, its files decoded again by FFmpeg's programs and
// held against the scene drawn headless and the tune rendered offline.
#include "app/present.h"
#include "music/render.h"
#include "scene/scene_pass.h"
#include "tests/support/test_support.h"
#include "tools/xm/fixture_tune.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char **environ;

namespace
{

const std::string fixture_data = std::string(ZIB_FIXTURE_DIR) + "/complete.dat";

// A running program, its standard output readable from out, its standard error in a file.
struct child {
    pid_t pid = -1;
    int out = -1;
};

// Starts args[0] with no shell in between, in folder dir when given.
child start_program(const std::vector<std::string> &args, const std::string &error_path,
                    const std::string &dir = "")
{
    int pipe_ends[2];
    child started;
    if (pipe(pipe_ends) != 0)
        return started;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_ends[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipe_ends[0]);
    posix_spawn_file_actions_addopen(&actions, 2, error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    if (!dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    std::vector<char *> argv;
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    if (posix_spawn(&started.pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        started.pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_ends[1]);
    started.out = pipe_ends[0];
    return started;
}

// Reads exactly size bytes; false at the end of the output or on an error.
bool read_exactly(int fd, void *buffer, std::size_t size)
{
    char *at = static_cast<char *>(buffer);
    while (size > 0) {
        const ssize_t got = read(fd, at, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        at += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

// Closes the output and waits: the exit status, or -1 when the program did not exit by itself.
int wait_program(child &program)
{
    close(program.out);
    int status = 0;
    while (waitpid(program.pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string file_text(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct run_result {
    int status;
    std::string out, err;
};

run_result run_program(const std::vector<std::string> &args, const std::string &dir = "")
{
    const std::string error_path =
        testing::TempDir() + "/record_test_stderr." + std::to_string(getpid());
    child program = start_program(args, error_path, dir);
    run_result result{-1, "", ""};
    if (program.pid < 0)
        return result;
    char buffer[4096];
    ssize_t got;
    while ((got = read(program.out, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            result.out.append(buffer, static_cast<std::size_t>(got));
    result.status = wait_program(program);
    result.err = file_text(error_path);
    std::remove(error_path.c_str());
    return result;
}

// A fresh folder holding the fixture tune as tune.xm.
std::string make_workspace()
{
    const std::string dir = make_fresh_folder();
    if (!dir.empty())
        write_xm_file(fixture_tune(), dir + "/tune.xm");
    return dir;
}

std::vector<std::string> folder_entries(const std::string &dir)
{
    std::vector<std::string> entries;
    for (const auto &entry : std::filesystem::directory_iterator(dir))
        entries.push_back(entry.path().filename().string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

void write_file(const std::string &path, const std::string &bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

void remove_workspace(const std::string &dir)
{
    std::filesystem::remove_all(dir);
}

run_result record(const std::string &output, const std::vector<std::string> &options,
                  const std::string &tune)
{
    std::vector<std::string> args = {ZIB_RECORD, output, "--data", fixture_data, "--tune", tune};
    args.insert(args.end(), options.begin(), options.end());
    return run_program(args);
}

// One stream's properties as ffprobe reports them, frames counted by decoding them all.
std::map<std::string, std::string> probe(const std::string &path, const char *stream)
{
    run_result probed = run_program({FFPROBE, "-v", "error", "-count_frames", "-select_streams",
                                     stream, "-show_entries", "stream:format=duration", "-of",
                                     "default=noprint_wrappers=1", path});
    std::map<std::string, std::string> properties;
    std::istringstream lines(probed.out);
    for (std::string line; std::getline(lines, line);) {
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos)
            properties[line.substr(0, equals)] = line.substr(equals + 1);
    }
    properties["errors"] = probed.err;
    return properties;
}

// The piece's loop drawn headless from a fresh start, as the recorder should have drawn it.
struct headless_scene {
    DATAFILE *data = nullptr;
    BITMAP *canvas = nullptr;
    scene_state state;
};

void start_headless_scene(headless_scene &scene)
{
    static DATAFILE *data = nullptr;
    static BITMAP *canvas = nullptr;
    if (!data) {
        start_headless_library();
        set_color_depth(16);
        set_palette(default_palette);
        data = load_datafile(fixture_data.c_str());
        canvas = create_bitmap(CANVAS_WIDTH, CANVAS_HEIGHT);
    }
    scene.data = data;
    scene.canvas = canvas;
    start_scene(scene.state);
}

// The next pass, as 8-bit RGB triples enlarged scale times.
std::vector<unsigned char> next_frame(headless_scene &scene, int scale)
{
    draw_scene_pass(scene.canvas, scene.state, scene.data);
    const int width = CANVAS_WIDTH * scale;
    std::vector<unsigned char> rgb(3 * static_cast<std::size_t>(width) * CANVAS_HEIGHT * scale);
    for (int y = 0; y < CANVAS_HEIGHT * scale; y++) {
        for (int x = 0; x < width; x++) {
            const int c = getpixel(scene.canvas, x / scale, y / scale);
            unsigned char *p = &rgb[3 * (static_cast<std::size_t>(y) * width + x)];
            p[0] = static_cast<unsigned char>(getr16(c));
            p[1] = static_cast<unsigned char>(getg16(c));
            p[2] = static_cast<unsigned char>(getb16(c));
        }
    }
    return rgb;
}

// The tune as the piece plays it: first four channels, looping, at volume 128. libopenmpt's last
// bit can depend on how much is asked for at once, so this asks as the recorder does, one
// frame's sixtieth of a second at a time.
std::vector<std::int16_t> offline_sound(const std::string &tune_path, int video_frames)
{
    const std::string bytes = file_text(tune_path);
    mod_render *render = open_mod_render(bytes.data(), bytes.size());
    const std::size_t per_frame = mod_sample_rate / 60;
    std::vector<std::int16_t> sound(2 * per_frame * video_frames);
    start_mod_render(render, 4, true);
    for (int frame = 0; frame < video_frames; frame++)
        render_mod_frames(render, &sound[2 * per_frame * frame], per_frame, 128);
    close_mod_render(render);
    return sound;
}

// Decodes the first stream of a kind to raw bytes with ffmpeg, frame by frame through check.
template <typename check_frame>
int decode_frames(const std::string &path, const std::vector<std::string> &output_options,
                  std::size_t frame_bytes, std::string &errors, check_frame check)
{
    std::vector<std::string> args = {FFMPEG, "-v", "error", "-nostdin", "-i", path};
    args.insert(args.end(), output_options.begin(), output_options.end());
    args.push_back("-");
    const std::string error_path = path + ".decode-errors";
    child decoder = start_program(args, error_path);
    std::vector<unsigned char> frame(frame_bytes);
    int frames = 0;
    while (read_exactly(decoder.out, frame.data(), frame.size()) && check(frames, frame))
        frames++;
    if (wait_program(decoder) != 0)
        errors += "ffmpeg failed; ";
    errors += file_text(error_path);
    std::remove(error_path.c_str());
    return frames;
}

const std::vector<std::string> rgb_output = {"-map", "0:v", "-f", "rawvideo", "-pix_fmt", "rgb24"};
const std::vector<std::string> sound_output = {"-map", "0:a", "-f", "s16le", "-ac", "2"};

std::vector<std::int16_t> decode_sound(const std::string &path, std::string &errors)
{
    std::vector<std::string> args = {FFMPEG, "-v", "error", "-nostdin", "-i", path};
    args.insert(args.end(), sound_output.begin(), sound_output.end());
    args.push_back("-");
    run_result decoded = run_program(args);
    if (decoded.status != 0)
        errors += "ffmpeg failed; ";
    errors += decoded.err;
    std::vector<std::int16_t> sound(decoded.out.size() / 2);
    std::memcpy(sound.data(), decoded.out.data(), 2 * sound.size());
    return sound;
}

const std::vector<std::string> yuv_output = {"-map",     "0:v",      "-f",
                                             "rawvideo", "-pix_fmt", "yuv420p"};

// Luma and chroma of a colour under BT.709 at TV range, rounded to the nearest step.
struct bt709_colour {
    int y, u, v;
};

bt709_colour bt709(int r, int g, int b)
{
    const double luma = 0.2126 * r + 0.7152 * g + 0.0722 * b;
    return {static_cast<int>(std::lround(16 + 219 * luma / 255)),
            static_cast<int>(std::lround(128 + 224 * (b - luma) / 1.8556 / 255)),
            static_cast<int>(std::lround(128 + 224 * (r - luma) / 1.5748 / 255))};
}

struct colour_sums {
    double y = 0, u = 0, v = 0;
    int luma_samples = 0, chroma_samples = 0;
};

// Adds the decoded yuv420p samples in the middle of every macroblock (16x16, as the encoder
// splits the picture) that is one colour in rgb, a quarter of the block away from its edges where
// the neighbours' colours bleed in, to that colour's sums.
void add_flat_colours(const std::vector<unsigned char> &rgb, const unsigned char *yuv, int width,
                      int height, std::map<std::vector<int>, colour_sums> &colours)
{
    const unsigned char *u_plane = yuv + width * height, *v_plane = u_plane + width * height / 4;
    for (int by = 0; by + 16 <= height; by += 16) {
        for (int bx = 0; bx + 16 <= width; bx += 16) {
            const unsigned char *first = &rgb[3 * (static_cast<std::size_t>(by) * width + bx)];
            bool flat = true;
            for (int y = by; y < by + 16 && flat; y++)
                for (int x = bx; x < bx + 16 && flat; x++)
                    flat = std::equal(first, first + 3,
                                      &rgb[3 * (static_cast<std::size_t>(y) * width + x)]);
            if (!flat)
                continue;
            colour_sums &sums = colours[{first[0], first[1], first[2]}];
            for (int y = by + 4; y < by + 12; y++)
                for (int x = bx + 4; x < bx + 12; x++, sums.luma_samples++)
                    sums.y += yuv[y * width + x];
            for (int y = by / 2 + 2; y < by / 2 + 6; y++)
                for (int x = bx / 2 + 2; x < bx / 2 + 6; x++, sums.chroma_samples++) {
                    sums.u += u_plane[y * width / 2 + x];
                    sums.v += v_plane[y * width / 2 + x];
                }
        }
    }
}

double psnr(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); i++)
        squares += double(a[i] - b[i]) * (a[i] - b[i]);
    if (squares == 0)
        return 99;
    return 10 * std::log10(255.0 * 255.0 * a.size() / squares);
}

TEST(Recorder, MatroskaHoldsTheSceneAndTheTuneExactly)
{
    const std::string dir = make_workspace();
    ASSERT_FALSE(dir.empty());
    for (int scale : {1, 2}) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        const std::string output = dir + "/scale" + std::to_string(scale) + ".mkv";
        run_result recorded =
            record(output, {"--seconds", "3", "--scale", std::to_string(scale)}, dir + "/tune.xm");
        ASSERT_EQ(recorded.status, 0) << recorded.err;
        EXPECT_EQ(recorded.err.rfind("zib-record: " + output + ": 3.00 s", 0), 0u) << recorded.err;
        EXPECT_EQ(std::count(recorded.err.begin(), recorded.err.end(), '\n'), 1) << recorded.err;

        auto video = probe(output, "v:0");
        EXPECT_EQ(video["codec_name"], "ffv1");
        EXPECT_EQ(video["width"], std::to_string(320 * scale));
        EXPECT_EQ(video["height"], std::to_string(240 * scale));
        EXPECT_EQ(video["r_frame_rate"], "60/1");
        EXPECT_EQ(video["avg_frame_rate"], "60/1");
        EXPECT_EQ(video["nb_read_frames"], "180");
        auto sound = probe(output, "a:0");
        EXPECT_EQ(sound["codec_name"], "flac");
        EXPECT_EQ(sound["sample_rate"], "44100");
        EXPECT_EQ(sound["channels"], "2");

        // Frame n against pass n + 1, every pixel.
        headless_scene scene;
        start_headless_scene(scene);
        std::string errors;
        int mismatched = -1;
        const int frames = decode_frames(output, rgb_output, 3u * 320 * 240 * scale * scale, errors,
                                         [&](int frame, const std::vector<unsigned char> &decoded) {
                                             if (decoded == next_frame(scene, scale))
                                                 return true;
                                             mismatched = frame;
                                             return false;
                                         });
        EXPECT_EQ(mismatched, -1) << "frame " << mismatched << " differs from pass "
                                  << mismatched + 1;
        EXPECT_EQ(frames, 180);
        EXPECT_EQ(errors, "");

        const std::vector<std::int16_t> decoded = decode_sound(output, errors);
        EXPECT_EQ(errors, "");
        EXPECT_TRUE(decoded == offline_sound(dir + "/tune.xm", 180))
            << decoded.size() / 2 << " sample frames decoded";
    }
    remove_workspace(dir);
}

TEST(Recorder, Mp4PlaysWholeAndLooksLikeTheScene)
{
    const std::string dir = make_workspace();
    ASSERT_FALSE(dir.empty());
    const std::string output = dir + "/piece.mp4";
    run_result recorded = record(output, {"--seconds", "3", "--scale", "2"}, dir + "/tune.xm");
    ASSERT_EQ(recorded.status, 0) << recorded.err;

    auto video = probe(output, "v:0");
    EXPECT_EQ(video["codec_name"], "h264");
    EXPECT_EQ(video["pix_fmt"], "yuv420p");
    EXPECT_EQ(video["width"], "640");
    EXPECT_EQ(video["height"], "480");
    EXPECT_EQ(video["r_frame_rate"], "60/1");
    EXPECT_EQ(video["nb_read_frames"], "180");
    EXPECT_NEAR(std::atof(video["duration"].c_str()), 3.0, 0.001);
    EXPECT_EQ(video["errors"], "");
    auto sound = probe(output, "a:0");
    EXPECT_EQ(sound["codec_name"], "aac");
    EXPECT_EQ(sound["sample_rate"], "44100");
    EXPECT_EQ(sound["channels"], "2");
    EXPECT_NEAR(std::atof(sound["duration"].c_str()), 3.0, 0.03);

    // A frame out of step, a swapped channel or a misread colour costs far more than this.
    headless_scene scene;
    start_headless_scene(scene);
    std::string errors;
    double worst = 99;
    int worst_frame = -1;
    const int frames = decode_frames(output, rgb_output, 3u * 640 * 480, errors,
                                     [&](int frame, const std::vector<unsigned char> &decoded) {
                                         const double quality = psnr(decoded, next_frame(scene, 2));
                                         if (quality < worst) {
                                             worst = quality;
                                             worst_frame = frame;
                                         }
                                         return true;
                                     });
    EXPECT_EQ(frames, 180);
    EXPECT_EQ(errors, "");
    EXPECT_GT(worst, 35.0) << "frame " << worst_frame;
    std::printf("worst PSNR %.2f dB at frame %d\n", worst, worst_frame);

    // A matrix a little off still looks like the scene; the stored values show it. Each colour's
    // luma and chroma, averaged over the middles of its flat blocks, against BT.709's: they land
    // within a twentieth of a step, and a red weight off by 0.01 moves most of them a whole one.
    start_headless_scene(scene);
    std::map<std::vector<int>, colour_sums> colours;
    decode_frames(output, yuv_output, 640 * 480 * 3 / 2, errors,
                  [&](int, const std::vector<unsigned char> &decoded) {
                      add_flat_colours(next_frame(scene, 2), decoded.data(), 640, 480, colours);
                      return true;
                  });
    EXPECT_EQ(errors, "");
    EXPECT_GE(colours.size(), 10u);
    for (const auto &[rgb, sums] : colours) {
        SCOPED_TRACE("colour " + std::to_string(rgb[0]) + " " + std::to_string(rgb[1]) + " " +
                     std::to_string(rgb[2]));
        const bt709_colour want = bt709(rgb[0], rgb[1], rgb[2]);
        EXPECT_NEAR(sums.y / sums.luma_samples, want.y, 0.5);
        EXPECT_NEAR(sums.u / sums.chroma_samples, want.u, 0.5);
        EXPECT_NEAR(sums.v / sums.chroma_samples, want.v, 0.5);
    }

    remove_workspace(dir);
}

struct bad_input {
    const char *name;
    std::vector<std::string> args; // after the program, run in the workspace
    const char *message;           // a part of the one line expected
};

TEST(Recorder, RefusesBadInputAndLeavesNothingBehind)
{
    const std::string dir = make_workspace();
    ASSERT_FALSE(dir.empty());
    const std::string data = fixture_data, fixtures = ZIB_FIXTURE_DIR;
    write_file(dir + "/cut.dat", file_text(data).substr(0, 1000));
    write_file(dir + "/notes.txt", "not a tune at all\n");
    ASSERT_EQ(mkdir((dir + "/folder.mkv").c_str(), 0755), 0);
    // 256 orders of a 256-row pattern at speed 31 and 32 bpm: 158,720 s, nearly two days.
    xm_module long_tune = fixture_tune();
    long_tune.speed = 31;
    long_tune.bpm = 32;
    long_tune.patterns.assign(1, xm_pattern{256, std::vector<xm_cell>(256 * long_tune.channels)});
    long_tune.orders.assign(256, 0);
    long_tune.restart_position = 0;
    ASSERT_TRUE(write_xm_file(long_tune, dir + "/long.xm"));
    const std::vector<bad_input> cases = {
        {"no output", {}, "usage: zib-record OUTPUT"},
        {"other ending", {"out.avi"}, "out.avi: the name must end in .mp4"},
        {"no ending", {"mp4"}, "mp4: the name must end in .mp4"},
        {"two outputs", {"a.mp4", "b.mp4"}, "one output file only"},
        {"unknown option", {"out.mp4", "--fps", "30"}, "unknown option --fps"},
        {"option without value", {"out.mp4", "--seconds"}, "--seconds needs a value"},
        {"seconds not a number", {"out.mp4", "--seconds", "abc"}, "--seconds takes a number"},
        {"seconds with a unit", {"out.mp4", "--seconds", "3s"}, "not \"3s\""},
        {"seconds empty", {"out.mp4", "--seconds", ""}, "--seconds takes a number"},
        {"seconds after a space", {"out.mp4", "--seconds", " 3"}, "--seconds takes a number"},
        {"seconds zero", {"out.mp4", "--seconds", "0"}, "--seconds takes a number"},
        {"seconds negative", {"out.mp4", "--seconds", "-2"}, "--seconds takes a number"},
        {"seconds under a frame", {"out.mp4", "--seconds", "0.001"}, "--seconds takes a number"},
        {"seconds not finite", {"out.mp4", "--seconds", "nan"}, "--seconds takes a number"},
        {"seconds over a day", {"out.mp4", "--seconds", "1e9"}, "--seconds takes a number"},
        {"scale zero", {"out.mp4", "--scale", "0"}, "--scale takes a whole number from 1 to 8"},
        {"scale too big", {"out.mp4", "--scale", "9"}, "--scale takes a whole number"},
        {"scale fractional", {"out.mp4", "--scale", "2.5"}, "--scale takes a whole number"},
        {"scale huge", {"out.mp4", "--scale", "99999999999999999999"}, "--scale takes"},
        {"data missing (default name)", {"out.mkv"}, "zibdata.dat: No such file or directory"},
        {"data cut short",
         {"out.mkv", "--data", "cut.dat", "--tune", "tune.xm"},
         "cut.dat: not a scene datafile of 23 bitmaps"},
        {"data of too few bitmaps",
         {"out.mkv", "--data", fixtures + "/short.dat"},
         "not a scene datafile of 23 bitmaps"},
        {"data with a non-bitmap",
         {"out.mkv", "--data", fixtures + "/nonbitmap.dat"},
         "not a scene datafile of 23 bitmaps"},
        {"data is a folder",
         {"out.mkv", "--data", "folder.mkv"},
         "folder.mkv: not a scene datafile"},
        {"tune missing (default name)",
         {"out.mkv", "--data", data},
         "zib.xm: No such file or directory"},
        {"tune not a module",
         {"out.mkv", "--data", data, "--tune", "notes.txt"},
         "notes.txt: not a module tune"},
        {"tune is a datafile", {"out.mkv", "--data", data, "--tune", data}, "not a module tune"},
        {"tune is a folder",
         {"out.mkv", "--data", data, "--tune", "folder.mkv"},
         "folder.mkv: not a readable module tune"},
        {"tune longer than a day",
         {"out.mkv", "--data", data, "--tune", "long.xm"},
         "long.xm: the tune plays 158720.0 s, longer than a day (86400 s); give --seconds"},
        {"output folder missing",
         {"none/out.mkv", "--data", data, "--tune", "tune.xm"},
         "cannot write none/out.mkv: No such file or directory"},
        {"output under a file",
         {"tune.xm/out.mkv", "--data", data, "--tune", "tune.xm"},
         "cannot write tune.xm/out.mkv: Not a directory"},
        {"output is a folder",
         {"folder.mkv", "--data", data, "--tune", "tune.xm"},
         "cannot write folder.mkv: it is a folder"},
    };
    const std::vector<std::string> before = folder_entries(dir);
    for (const bad_input &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> args = {ZIB_RECORD};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const run_result result = run_program(args, dir);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err.rfind("zib-record: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
        EXPECT_EQ(folder_entries(dir), before);
    }

    // A folder that cannot be written to, where permissions hold (not for root).
    if (geteuid() != 0) {
        ASSERT_EQ(mkdir((dir + "/locked").c_str(), 0555), 0);
        const run_result result =
            run_program({ZIB_RECORD, "locked/out.mkv", "--data", data, "--tune", "tune.xm"}, dir);
        EXPECT_EQ(result.status, 1);
        EXPECT_NE(result.err.find("cannot write locked/out.mkv: Permission denied"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(folder_entries(dir + "/locked"), std::vector<std::string>{});
    }
    remove_workspace(dir);
}

// A run that fails before it starts, is stopped, or cannot write all of it keeps an earlier file
// of the same name as it was and leaves no staging file behind.
TEST(Recorder, UnfinishedRunsKeepTheFolderAsItWas)
{
    const std::string dir = make_workspace();
    ASSERT_FALSE(dir.empty());
    write_file(dir + "/piece.mkv", "an earlier recording");
    write_file(dir + "/notes.txt", "not a tune");
    run_result failed = record(dir + "/piece.mkv", {}, dir + "/notes.txt");
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(file_text(dir + "/piece.mkv"), "an earlier recording");

    const std::vector<std::string> before = folder_entries(dir);
    const std::string error_path = dir + "/../record_test_stopped." + std::to_string(getpid());
    child recorder = start_program({ZIB_RECORD, dir + "/piece.mkv", "--seconds", "3600", "--scale",
                                    "1", "--data", fixture_data, "--tune", dir + "/tune.xm"},
                                   error_path);
    ASSERT_GT(recorder.pid, 0);
    // Stopped once it writes: the staging file is there (for as long as that takes).
    for (int wait = 0; wait < 600 && folder_entries(dir).size() == before.size(); wait++)
        usleep(50 * 1000);
    ASSERT_EQ(folder_entries(dir).size(), before.size() + 1);
    kill(recorder.pid, SIGTERM);
    EXPECT_EQ(wait_program(recorder), 1);
    const std::string message = file_text(error_path);
    std::remove(error_path.c_str());
    EXPECT_NE(message.find("stopped by a signal before the end; nothing written"),
              std::string::npos)
        << message;
    EXPECT_EQ(folder_entries(dir), before);
    EXPECT_EQ(file_text(dir + "/piece.mkv"), "an earlier recording");

    // Writes that start failing part of the way, here at a file size limit as on a full disk.
    // Everything the child needs is made before the fork.
    const std::string output = dir + "/piece.mkv", tune = dir + "/tune.xm";
    const rlimit size_limit = {200000, 200000};
    const pid_t limited = fork();
    ASSERT_GE(limited, 0);
    if (limited == 0) {
        setrlimit(RLIMIT_FSIZE, &size_limit);
        const int error_file = open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(error_file, 2);
        execl(ZIB_RECORD, ZIB_RECORD, output.c_str(), "--seconds", "10", "--scale", "1", "--data",
              fixture_data.c_str(), "--tune", tune.c_str(), nullptr);
        _exit(127);
    }
    int status = 0;
    waitpid(limited, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    const std::string full = file_text(error_path);
    std::remove(error_path.c_str());
    EXPECT_NE(full.find("piece.mkv: writing: File too large; nothing written"), std::string::npos)
        << full;
    EXPECT_EQ(folder_entries(dir), before);
    EXPECT_EQ(file_text(dir + "/piece.mkv"), "an earlier recording");
    remove_workspace(dir);
}

// Without options it takes the piece's two files from the working folder, records the tune's
// own length (the fixture tune's 5.76 s, the intro and one pass of its loop: 346 frames) and
// enlarges four times. Each default is seen on its own, so that the run stays short.
TEST(Recorder, DefaultsAreThePieceFilesTheTuneLengthAndFourTimes)
{
    const std::string dir = make_workspace();
    ASSERT_FALSE(dir.empty());
    write_file(dir + "/zibdata.dat", file_text(fixture_data));
    write_file(dir + "/zib.xm", file_text(dir + "/tune.xm"));
    struct default_case {
        std::vector<std::string> options;
        const char *width, *height, *frames;
    };
    const default_case cases[] = {
        {{"--scale", "1"}, "320", "240", "346"},
        {{"--seconds", "0.05"}, "1280", "960", "3"},
    };
    for (const default_case &c : cases) {
        std::vector<std::string> args = {ZIB_RECORD, "piece.mkv"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        SCOPED_TRACE(args.back());
        run_result recorded = run_program(args, dir);
        ASSERT_EQ(recorded.status, 0) << recorded.err;
        auto video = probe(dir + "/piece.mkv", "v:0");
        EXPECT_EQ(video["width"], c.width);
        EXPECT_EQ(video["height"], c.height);
        EXPECT_EQ(video["nb_read_frames"], c.frames);
    }
    remove_workspace(dir);
}

// The finished recording has the mode any new file gets under the recorder's umask, as though
// it had been made in place: the private file it is staged in must not stay private.
TEST(Recorder, RecordingTakesTheModeOfTheUmask)
{
    const std::string dir = make_workspace();
    ASSERT_FALSE(dir.empty());
    const struct {
        mode_t umask;
        mode_t mode;
    } cases[] = {{022, 0644}, {002, 0664}, {027, 0640}, {077, 0600}};
    const auto octal = [](mode_t mode) {
        std::ostringstream text;
        text << std::oct << mode;
        return text.str();
    };
    for (const auto &c : cases) {
        SCOPED_TRACE("umask " + octal(c.umask));
        const std::string output = dir + "/piece.mkv";
        const mode_t before = umask(c.umask);
        run_result recorded =
            record(output, {"--seconds", "0.05", "--scale", "1"}, dir + "/tune.xm");
        umask(before);
        ASSERT_EQ(recorded.status, 0) << recorded.err;
        struct stat made {
        };
        ASSERT_EQ(stat(output.c_str(), &made), 0);
        EXPECT_EQ(octal(made.st_mode & 07777), octal(c.mode));
        std::filesystem::remove(output);
    }
    remove_workspace(dir);
}

// On a terminal the bar shows seconds done of the total and the speed, then the summary follows.
TEST(Recorder, DrawsAProgressBarOnATerminal)
{
    const std::string dir = make_workspace();
    ASSERT_FALSE(dir.empty());
    const std::string output = dir + "/piece.mkv", tune = dir + "/tune.xm";
    std::vector<char *> argv;
    const std::vector<std::string> args = {ZIB_RECORD, output,   "--seconds",  "2",      "--scale",
                                           "1",        "--data", fixture_data, "--tune", tune};
    for (const std::string &arg : args)
        argv.push_back(const_cast<char *>(arg.c_str()));
    argv.push_back(nullptr);
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execv(argv[0], argv.data());
        _exit(127);
    }
    std::string shown;
    char buffer[256];
    ssize_t got;
    // The terminal reports an error instead of an end once the program has gone.
    while ((got = read(terminal, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR))
        if (got > 0)
            shown.append(buffer, static_cast<std::size_t>(got));
    close(terminal);
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    EXPECT_NE(shown.find("\r[##############################] 2.0 of 2.0 s, "), std::string::npos)
        << shown;
    EXPECT_NE(shown.find("x real time"), std::string::npos) << shown;
    EXPECT_NE(shown.find("\nzib-record: " + output + ": 2.00 s of 320x240"), std::string::npos)
        << shown;
    remove_workspace(dir);
}

} // namespace
