// Reads what a run of the piece left behind: the captured WAV and an xwd screenshot.
//   examine wav FILE   prints "samples N peak P" (P up to 32768) for the captured 16-bit PCM
//   examine gaps FILE  prints "seconds S gaps N longest_ms L repeats R peak P" for a signed
//                      16-bit recording, a gap being 20 ms or more of digital silence after the
//                      sound has begun, a repeat a block of sound that comes again unchanged a
//                      whole number of 1024 frames later (what a looping stream plays when it is
//                      not refilled in time), P the largest sample (up to 32768)
//   examine quiet FILE prints "sound_ms A quiet_ms Q then_ms B" for a signed 16-bit recording:
//                      the longest stretch of digital silence between sounds (Q, 0 when none
//                      lasts 20 ms), the time from the first sound to it (A) and from its end
//                      to the last sound (B)
//   examine frame ZIBDATA_DAT SCREEN_XWD MAX_PASSES K X Y [AREA]
//                      prints "pass N", "tear N/N+1" or "no match (...)", then ", outside black"
//                      or ", outside N pixels lit", for an xwd screenshot that should show a pass
//                      of the piece (at most MAX_PASSES in) enlarged K times at X,Y on black
//                      (only the part on the screenshot); exit 0 on a match with black around it;
//                      with AREA (WxH+X+Y), black is looked for only within that part of the
//                      screen (the piece's window, beside other monitors that show a desktop)
// A file that is missing, empty or no WAV gives one line saying so ("no sound was captured: ...")
// and exit 1.
#include "app/present.h"
#include "scene/assets.h"
#include "scene/scene_pass.h"
#include "tests/e2e/xwd.h"

#include <allegro.h>
#include <cerrno>
#include <string>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

static bool read_file(const char *path, std::vector<unsigned char> &bytes)
{
    FILE *file = std::fopen(path, "rb");
    if (!file)
        return false;
    unsigned char chunk[65536];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0)
        bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return true;
}

static std::uint32_t little32(const unsigned char *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

struct wav_layout {
    size_t data = 0; // where the samples start
    int channels = 0;
    int rate = 0;
};

// Recorders write a WAV header whose sizes may stay unfinished when they are killed, so the data
// is taken to run to the end of the file.
static bool find_wav_data(const std::vector<unsigned char> &bytes, wav_layout &layout)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return false;
    size_t at = 12;
    int format = 0, bits = 0;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = little32(&bytes[at + 4]);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && at + 24 <= bytes.size()) {
            format = bytes[at + 8] | bytes[at + 9] << 8;
            layout.channels = bytes[at + 10] | bytes[at + 11] << 8;
            layout.rate = static_cast<int>(little32(&bytes[at + 12]));
            bits = bytes[at + 22] | bytes[at + 23] << 8;
        }
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            layout.data = at + 8;
            return format == 1 && bits == 16 && layout.channels > 0 && layout.rate > 0;
        }
        at += 8 + size;
    }
    return false;
}

static int examine_wav(const std::vector<unsigned char> &bytes)
{
    wav_layout layout;
    if (!find_wav_data(bytes, layout))
        return std::puts("not 16-bit pcm wav"), 1;
    size_t at = layout.data;
    // The library hands ALSA unsigned samples and the file plugin stores them as they came,
    // under a header that calls them signed; silence is therefore 0x8000.
    long frames = 0;
    int peak = 0;
    for (; at + 2 <= bytes.size(); at += 2, frames++) {
        int sample = (bytes[at] | bytes[at + 1] << 8) - 0x8000;
        peak = std::max(peak, std::abs(sample));
    }
    std::printf("samples %ld peak %d\n", frames, peak);
    return 0;
}

// Muting makes the player carry digital silence: samples of 0 or 1 step, on every channel.
static int examine_quiet(const std::vector<unsigned char> &bytes)
{
    wav_layout layout;
    if (!find_wav_data(bytes, layout))
        return std::puts("not 16-bit pcm wav"), 1;
    const size_t frame_bytes = 2 * static_cast<size_t>(layout.channels);
    long frame = 0, first_sound = -1, last_sound = -1, longest_from = 0, longest = 0;
    for (size_t at = layout.data; at + frame_bytes <= bytes.size(); at += frame_bytes, frame++) {
        bool silent = true;
        for (int c = 0; c < layout.channels && silent; c++)
            silent = std::abs(static_cast<std::int16_t>(bytes[at + 2 * c] | bytes[at + 2 * c + 1]
                                                                                << 8)) <= 1;
        if (silent)
            continue;
        if (first_sound < 0)
            first_sound = frame;
        else if (frame - last_sound - 1 > longest) {
            longest = frame - last_sound - 1;
            longest_from = last_sound + 1;
        }
        last_sound = frame;
    }
    if (first_sound < 0)
        return std::puts("no sound at all"), 1;
    // Music passes through silence for a few samples now and then; a quiet is 20 ms or more.
    if (longest < layout.rate / 50) {
        longest = 0;
        longest_from = last_sound + 1;
    }
    const auto ms = [&](long frames) { return frames * 1000 / layout.rate; };
    std::printf("sound_ms %ld quiet_ms %ld then_ms %ld\n", ms(longest_from - first_sound),
                ms(longest), ms(last_sound + 1 - longest_from - longest));
    return 0;
}

// A stream that is refilled too late plays the stale contents of its buffer again: a stretch
// equal, sample for sample, to the one a whole buffer earlier. Counts blocks of 512 frames that
// carry sound (not flat) and equal the block 1024 to 8192 frames (in steps of 1024) before them;
// blocks that follow a counted one are part of the same repeat. Music rendered with interpolated
// resampling does not repeat itself exactly over 512 frames.
static long count_repeats(const std::vector<unsigned char> &bytes, const wav_layout &layout)
{
    const size_t frame_bytes = 2 * static_cast<size_t>(layout.channels);
    const size_t frames = (bytes.size() - layout.data) / frame_bytes;
    const size_t block = 512, step = 1024, farthest = 8 * step;
    const unsigned char *samples = bytes.data() + layout.data;
    long repeats = 0;
    bool in_repeat = false;
    for (size_t at = farthest; at + block <= frames; at += block) {
        const unsigned char *here = samples + at * frame_bytes;
        // Flat stretches (silence, held levels) repeat by nature.
        bool flat = true;
        for (size_t i = frame_bytes; i < block * frame_bytes && flat; i++)
            flat = here[i] == here[i % frame_bytes];
        bool repeated = false;
        for (size_t lag = step; lag <= farthest && !flat && !repeated; lag += step)
            repeated = std::memcmp(here, here - lag * frame_bytes, block * frame_bytes) == 0;
        if (repeated && !in_repeat)
            repeats++;
        in_repeat = repeated;
    }
    return repeats;
}

static int examine_gaps(const std::vector<unsigned char> &bytes)
{
    wav_layout layout;
    if (!find_wav_data(bytes, layout))
        return std::puts("not 16-bit pcm wav"), 1;
    const size_t frame_bytes = 2 * static_cast<size_t>(layout.channels);
    const long gap_frames = layout.rate / 50;
    long frames = 0, silent_run = 0, gaps = 0, longest = 0;
    int peak = 0;
    bool begun = false;
    for (size_t at = layout.data; at + frame_bytes <= bytes.size(); at += frame_bytes, frames++) {
        bool silent = true;
        for (int c = 0; c < layout.channels; c++) {
            int sample = static_cast<std::int16_t>(bytes[at + 2 * c] | bytes[at + 2 * c + 1] << 8);
            if (std::abs(sample) > 1)
                silent = false;
            peak = std::max(peak, std::abs(sample));
        }
        if (!silent) {
            if (begun && silent_run >= gap_frames) {
                gaps++;
                longest = std::max(longest, silent_run);
            }
            begun = true;
            silent_run = 0;
        } else {
            silent_run++;
        }
    }
    std::printf("seconds %.1f gaps %ld longest_ms %ld repeats %ld peak %d\n",
                static_cast<double>(frames) / layout.rate, gaps, longest * 1000 / layout.rate,
                count_repeats(bytes, layout), peak);
    return 0;
}

// One colour channel of a screen pixel as the screen stores it, and as many bits wide.
struct channel {
    std::uint32_t mask = 0;
    int shift = 0, bits = 0;
};

static channel make_channel(std::uint32_t mask)
{
    channel c;
    c.mask = mask;
    while (mask && !(mask >> c.shift & 1))
        c.shift++;
    for (std::uint32_t rest = mask >> c.shift; rest & 1; rest >>= 1)
        c.bits++;
    return c;
}

// A colour reduced to the screen's own bits per channel, packed for comparing.
static std::uint32_t pack(int r, int g, int b)
{
    return static_cast<std::uint32_t>(r) << 16 | static_cast<std::uint32_t>(g) << 8 |
           static_cast<std::uint32_t>(b);
}

// Where a drawn pass first and last differs from the screenshot's picture, in raster order over
// the picture; first is -1 when they are equal.
struct difference {
    long first = -1, last = -1;
};

// The pass of the piece that a screenshot shows, drawn headless from a fresh start exactly as the
// main loop draws it, each canvas pixel expected as a scale x scale block at left, top in the
// colour the library's 16-bit blit gives it (compared at the screen's own bits per channel), and
// everything outside the picture black. A screenshot may be taken while a present is under way,
// so a tear between two consecutive passes (the pixels before some point from one, the rest from
// the other) also counts.
static int examine_frame(const char *data_path, const std::vector<unsigned char> &bytes,
                         int max_passes, long scale, long left, long top, const long area[4])
{
    xwd_image image;
    if (const char *problem = read_xwd(bytes, image))
        return std::puts(problem), 2;
    // A picture larger than the screen (a window of 640x480 on a smaller desktop) is compared
    // where it shows.
    if (scale < 1 || left < 0 || top < 0 || left >= static_cast<long>(image.width) ||
        top >= static_cast<long>(image.height))
        return std::puts("the picture would not be on the screenshot"), 2;
    const long width = std::min(320 * scale, static_cast<long>(image.width) - left);
    const long height = std::min(240 * scale, static_cast<long>(image.height) - top);

    const channel red = make_channel(image.red_mask), green = make_channel(image.green_mask),
                  blue = make_channel(image.blue_mask);
    std::vector<std::uint32_t> screen(static_cast<std::size_t>(image.width) * image.height);
    long lit_outside = 0;
    for (std::uint32_t y = 0, at = 0; y < image.height; y++) {
        for (std::uint32_t x = 0; x < image.width; x++, at++) {
            const std::uint32_t p = xwd_pixel(image, x, y);
            screen[at] = pack((p & red.mask) >> red.shift, (p & green.mask) >> green.shift,
                              (p & blue.mask) >> blue.shift);
            const bool inside = x >= left && x < left + width && y >= top && y < top + height;
            const bool looked_at =
                x >= area[2] && x < area[2] + area[0] && y >= area[3] && y < area[3] + area[1];
            if (!inside && looked_at && screen[at] != 0)
                lit_outside++;
        }
    }

    if (install_allegro(SYSTEM_NONE, &errno, atexit) != 0)
        return std::puts("the library did not start"), 2;
    set_color_depth(16);
    scene_data_status status;
    DATAFILE *scene_data = load_scene_data(data_path, status);
    if (!scene_data)
        return std::printf("%s: not a scene datafile of %d bitmaps\n", data_path, SCENE_OBJECTS), 2;
    BITMAP *canvas = create_bitmap(CANVAS_WIDTH, CANVAS_HEIGHT);
    std::vector<std::uint32_t> expected(65536);
    for (int c = 0; c < 65536; c++)
        expected[c] = pack(getr16(c) >> (8 - red.bits), getg16(c) >> (8 - green.bits),
                           getb16(c) >> (8 - blue.bits));

    // Picture pixel i in raster order: its place on the screen and the canvas pixel it shows.
    const long pixels = width * height;
    auto differs = [&](long i) {
        const long x = i % width, y = i / width;
        const int c = reinterpret_cast<std::uint16_t *>(canvas->line[y / scale])[x / scale];
        return screen[static_cast<std::size_t>(top + y) * image.width + left + x] != expected[c];
    };
    scene_state scene;
    start_scene(scene);
    difference previous, closest;
    int closest_pass = 0;
    char match[160] = "";
    for (int pass = 1; pass <= max_passes && !match[0]; pass++) {
        draw_scene_pass(canvas, scene, scene_data);
        difference now;
        for (long i = 0; i < pixels && now.first < 0; i++)
            if (differs(i))
                now.first = i;
        for (long i = pixels - 1; i >= 0 && now.first >= 0 && now.last < 0; i--)
            if (differs(i))
                now.last = i;
        if (now.first < 0)
            std::snprintf(match, sizeof match, "pass %d", pass);
        // Torn either way: the earlier pass above the later, or the later above the earlier.
        else if (pass > 1 && (previous.last < now.first || now.last < previous.first))
            std::snprintf(match, sizeof match, "tear %d/%d", pass - 1, pass);
        else if (closest_pass == 0 || now.first > closest.first) {
            closest = now;
            closest_pass = pass;
        }
        previous = now;
    }
    if (!match[0])
        std::snprintf(match, sizeof match, "no match (closest pass %d, first differs at %ld,%ld)",
                      closest_pass, left + closest.first % width, top + closest.first / width);
    std::printf("%s, outside %s\n", match,
                lit_outside ? (std::to_string(lit_outside) + " pixels lit").c_str() : "black");
    return std::strncmp(match, "no match", 8) != 0 && lit_outside == 0 ? 0 : 1;
}

static const char usage[] = "usage: examine wav|gaps|quiet FILE\n       examine frame ZIBDATA_DAT "
                            "SCREEN_XWD MAX_PASSES K X Y [WxH+X+Y]";

int main(int argc, char **argv)
{
    const bool frame = (argc == 8 || argc == 9) && std::strcmp(argv[1], "frame") == 0;
    long area[4] = {1L << 30, 1L << 30, 0, 0};
    if (frame && argc == 9 &&
        std::sscanf(argv[8], "%ldx%ld+%ld+%ld", &area[0], &area[1], &area[2], &area[3]) != 4)
        return std::puts(usage), 2;
    const bool sound =
        argc == 3 && (std::strcmp(argv[1], "wav") == 0 || std::strcmp(argv[1], "gaps") == 0 ||
                      std::strcmp(argv[1], "quiet") == 0);
    if (!frame && !sound)
        return std::puts(usage), 2;
    // A run that went wrong leaves no file or an empty one; the caller prints this line as the
    // reason its check failed.
    const char *path = argv[frame ? 3 : 2];
    const char *what = frame ? "no screenshot was taken" : "no sound was captured";
    std::vector<unsigned char> bytes;
    if (!read_file(path, bytes))
        return std::printf("%s: %s: %s\n", what, path, std::strerror(errno)), 1;
    if (bytes.empty())
        return std::printf("%s: %s is empty\n", what, path), 1;
    if (frame)
        return examine_frame(argv[2], bytes, std::atoi(argv[4]), std::atol(argv[5]),
                             std::atol(argv[6]), std::atol(argv[7]), area);
    wav_layout layout;
    if (!find_wav_data(bytes, layout))
        return std::printf("%s: %s is no 16-bit PCM WAV file\n", what, path), 1;
    if (std::strcmp(argv[1], "quiet") == 0)
        return examine_quiet(bytes);
    return std::strcmp(argv[1], "wav") == 0 ? examine_wav(bytes) : examine_gaps(bytes);
}
END_OF_MAIN()
