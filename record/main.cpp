// The recorder: the piece's frames and tune rendered offline, frame for frame, into a video file.
//   zib-record OUTPUT [--seconds S] [--data FILE] [--tune FILE] [--scale K] [--calm]
#include "app/piece.h"
#include "app/present.h"
#include "music/mod.h"
#include "music/render.h"
#include "platform/file.h"
#include "record/progress.h"
#include "record/staging.h"
#include "record/video_file.h"
#include "scene/assets.h"
#include "scene/scene_pass.h"

#include <allegro.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// The sound that goes with one frame.
enum { SAMPLES_PER_FRAME = mod_sample_rate / VIDEO_FRAMES_PER_SECOND };
static_assert(SAMPLES_PER_FRAME * VIDEO_FRAMES_PER_SECOND == mod_sample_rate,
              "every frame carries a whole number of samples");

// Limits that keep a typing slip from filling the disk: a day of video, and 2560x1920 pixels.
const double MAX_SECONDS = 24 * 60 * 60;
enum { MAX_SCALE = 8 };

struct record_options {
    const char *output = nullptr;
    video_kind kind = VIDEO_MP4;
    double seconds = 0; // 0: the tune's own length
    const char *data = "zibdata.dat";
    const char *tune = "zib.xm";
    int scale = 4;
    bool calm = false; // the piece's calm mode
};

// Set by the signal handler, read by the loop once a frame: the only state two contexts share.
static volatile std::sig_atomic_t stop_signal = 0;

static void note_stop_signal(int signal_number)
{
    stop_signal = signal_number;
}

static int fail(const std::string &message)
{
    std::fprintf(stderr, "zib-record: %s\n", message.c_str());
    return 1;
}

static bool has_ending(const char *name, const char *ending)
{
    const std::size_t length = std::strlen(name), ending_length = std::strlen(ending);
    return length > ending_length && strcasecmp(name + length - ending_length, ending) == 0;
}

// The whole text must be the number: "3s", "" and " 3" are all refused.
static bool is_number_alone(const char *text, const char *end)
{
    return *text != '\0' && !std::isspace(static_cast<unsigned char>(*text)) && *end == '\0' &&
           errno == 0;
}

static bool read_seconds(const char *text, double &seconds)
{
    char *end = nullptr;
    errno = 0;
    seconds = std::strtod(text, &end);
    return is_number_alone(text, end) && std::isfinite(seconds) && seconds > 0 &&
           seconds <= MAX_SECONDS && std::lround(seconds * VIDEO_FRAMES_PER_SECOND) >= 1;
}

static bool read_scale(const char *text, int &scale)
{
    char *end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    scale = static_cast<int>(value);
    return is_number_alone(text, end) && value >= 1 && value <= MAX_SCALE;
}

static bool read_options(int argc, char **argv, record_options &options, std::string &error)
{
    const char *usage = "usage: zib-record OUTPUT.mp4|OUTPUT.mkv [--seconds S] [--data FILE] "
                        "[--tune FILE] [--scale K] [--calm]";
    for (int i = 1; i < argc; i++) {
        const std::string name = argv[i];
        if (name == "--calm") {
            options.calm = true;
        } else if (name.size() > 2 && name.compare(0, 2, "--") == 0) {
            if (i + 1 == argc) {
                error = name + " needs a value; " + usage;
                return false;
            }
            const char *value = argv[++i];
            if (name == "--seconds") {
                if (!read_seconds(value, options.seconds)) {
                    error = "--seconds takes a number of seconds above 0 and up to 86400, not \"" +
                            std::string(value) + "\"";
                    return false;
                }
            } else if (name == "--scale") {
                if (!read_scale(value, options.scale)) {
                    error = "--scale takes a whole number from 1 to " + std::to_string(MAX_SCALE) +
                            ", not \"" + std::string(value) + "\"";
                    return false;
                }
            } else if (name == "--data") {
                options.data = value;
            } else if (name == "--tune") {
                options.tune = value;
            } else {
                error = "unknown option " + name + "; " + usage;
                return false;
            }
        } else if (!options.output) {
            options.output = argv[i];
        } else {
            error = "one output file only; " + std::string(usage);
            return false;
        }
    }
    if (!options.output) {
        error = usage;
        return false;
    }
    if (has_ending(options.output, ".mp4")) {
        options.kind = VIDEO_MP4;
    } else if (has_ending(options.output, ".mkv")) {
        options.kind = VIDEO_MKV;
    } else {
        error = std::string(options.output) +
                ": the name must end in .mp4 (H.264 and AAC) or .mkv (lossless FFV1 and FLAC)";
        return false;
    }
    return true;
}

// Why an input could not be read: its absence or permissions when stat sees them, else the kind
// of file it is (a folder, a device, something huge).
static std::string unreadable(const char *path, const std::string &kind)
{
    struct stat info;
    if (stat(path, &info) != 0)
        return std::string(path) + ": " + std::strerror(errno);
    return std::string(path) + ": not a readable " + kind;
}

// The piece's own loading, its structural check, the loader and the layout check, with the
// reason put into words.
static DATAFILE *open_scene_data(const char *path, std::string &error)
{
    if (access(path, R_OK) != 0) {
        error = unreadable(path, "scene datafile");
        return nullptr;
    }
    scene_data_status status;
    DATAFILE *scene_data = load_scene_data(path, status);
    if (!scene_data)
        error = std::string(path) + ": not a scene datafile of " + std::to_string(SCENE_OBJECTS) +
                " bitmaps (damaged or incomplete)";
    return scene_data;
}

// A length in seconds as the refusal of a long tune names it; libopenmpt's scan gives infinity
// for a song it cannot follow to its end.
static std::string tune_length(double seconds)
{
    if (!std::isfinite(seconds))
        return "for ever";
    char text[64];
    std::snprintf(text, sizeof text, "%.1f s", seconds);
    return text;
}

static mod_render *open_tune(const char *path, std::string &error)
{
    std::vector<unsigned char> bytes;
    if (!read_whole_file(path, mod_max_file_bytes, bytes)) {
        error = unreadable(path, "module tune of at most " +
                                     std::to_string(mod_max_file_bytes >> 20) + " MiB");
        return nullptr;
    }
    mod_render *render = open_mod_render(bytes.data(), bytes.size());
    if (!render)
        error = std::string(path) + ": not a module tune";
    return render;
}

int main(int argc, char **argv)
{
    // Initialise: options, the library without devices, the two input files, then the output,
    // which is written under a staging name until it is whole.
    record_options options;
    std::string error;
    if (!read_options(argc, argv, options, error))
        return fail(error);
    // From here a stop request ends the run at the next frame, with the staging file removed.
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal_number, note_stop_signal);
    // Past a file size limit a write then fails like on a full disk, instead of killing the
    // process with the staging file left behind.
    std::signal(SIGXFSZ, SIG_IGN);
    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return fail("the Allegro library did not start");
    // As in the piece: 16 bits and the palette a screen mode brings, set before loading, so
    // that every picture arrives converted the same way.
    set_color_depth(16);
    set_palette(default_palette);
    DATAFILE *scene_data = open_scene_data(options.data, error);
    if (!scene_data)
        return fail(error);
    mod_render *tune = open_tune(options.tune, error);
    if (!tune)
        return fail(error);
    const double seconds = options.seconds > 0 ? options.seconds : mod_render_seconds(tune);
    // The cap holds for the tune's own length too: a tune that plays longer than a day is a
    // damaged or a strange one, and a day of video is not what a default should make.
    if (!(seconds <= MAX_SECONDS))
        return fail(std::string(options.tune) + ": the tune plays " + tune_length(seconds) +
                    ", longer than a day (86400 s); give --seconds to record a part of it");
    const int frames = static_cast<int>(std::lround(seconds * VIDEO_FRAMES_PER_SECOND));
    if (frames < 1)
        return fail(std::string(options.tune) + ": the tune has no length; give --seconds");

    BITMAP *canvas = create_bitmap(CANVAS_WIDTH, CANVAS_HEIGHT);
    if (!canvas)
        return fail("no memory for the canvas");
    const int width = CANVAS_WIDTH * options.scale, height = CANVAS_HEIGHT * options.scale;
    // The picture enlarged as the piece enlarges it, into 32-bit pixels laid out as the video
    // file takes them, 0x00RRGGBB; a memory bitmap's rows follow one another with no gap.
    _rgb_r_shift_32 = 16;
    _rgb_g_shift_32 = 8;
    _rgb_b_shift_32 = 0;
    BITMAP *picture = create_bitmap_ex(32, width, height);
    presenter presenting{};
    if (!picture || !start_presenting(presenting, picture, {0, 0, options.scale}))
        return fail("no memory for the enlarged picture");
    const std::uint32_t *pixels = reinterpret_cast<const std::uint32_t *>(picture->line[0]);
    std::vector<std::int16_t> sound(2 * SAMPLES_PER_FRAME);

    std::string staging;
    if (!create_staging_file(options.output, staging, error))
        return fail("cannot write " + std::string(options.output) + ": " + error);
    video_file *video = open_video_file(staging.c_str(), options.kind, width, height, error);
    if (!video) {
        std::remove(staging.c_str());
        return fail(std::string(options.output) + ": " + error);
    }

    // The scene as the piece starts it: a fresh stream, the pose reset, the field dealt, calm if
    // asked; the tune from its start, looping as the piece plays it.
    scene_state scene;
    start_scene(scene, options.calm);
    start_mod_render(tune, PIECE_CHANNELS, true);

    // Loop: frame n is the canvas after pass n + 1, with the sound of its sixtieth of a second.
    progress_report progress;
    start_progress(progress, stderr, frames);
    bool written = true;
    for (int frame = 0; frame < frames && written && !stop_signal; frame++) {
        draw_scene_pass(canvas, scene, scene_data);
        present_canvas(canvas, picture, presenting);
        render_mod_frames(tune, sound.data(), SAMPLES_PER_FRAME, PIECE_VOLUME);
        written = write_video_frame(video, pixels, error) &&
                  write_sound_frames(video, sound.data(), SAMPLES_PER_FRAME, error);
        show_progress(progress, frame + 1);
    }
    if (written && stop_signal) {
        error = "stopped by a signal before the end";
        written = false;
    }
    if (written)
        written =
            finish_video_file(video, error) && publish_staging_file(staging, options.output, error);

    // Shut down in reverse; on any failure the staging file goes and the output is untouched.
    close_video_file(video);
    stop_presenting(presenting);
    destroy_bitmap(picture);
    destroy_bitmap(canvas);
    close_mod_render(tune);
    unload_datafile(scene_data);
    if (!written) {
        std::remove(staging.c_str());
        end_progress_bar(progress);
        return fail(std::string(options.output) + ": " + error + "; nothing written");
    }
    struct stat info;
    end_progress(progress, options.output, width, height,
                 stat(options.output, &info) == 0 ? double(info.st_size) : 0.0);
    return 0;
}
END_OF_MAIN()
