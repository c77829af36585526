// Reads what a run of the piece left behind: the captured WAV and an xwd screenshot.
//   examine wav FILE   prints "samples N peak P" (P up to 32768) for the captured 16-bit PCM
//   examine gaps FILE  prints "seconds S gaps N longest_ms L repeats R peak P" for a signed
//                      16-bit recording, a gap being 20 ms or more of digital silence after the
//                      sound has begun, a repeat a block of sound that comes again unchanged a
//                      whole number of 1024 frames later (what a looping stream plays when it is
//                      not refilled in time), P the largest sample (up to 32768)
//   examine xwd FILE   prints "size WxH doubled yes|no lit F" for a screenshot: its size, and
//                      whether the piece's 640x480, centred on the screen, is a canvas doubled
//                      in both directions, F being the share of non-black pixels there
#include "xwd.h"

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

static int examine_xwd(const std::vector<unsigned char> &bytes)
{
    xwd_image image;
    if (const char *problem = read_xwd(bytes, image))
        return std::puts(problem), 1;
    const std::uint32_t width = image.width, height = image.height;
    auto pixel = [&](std::uint32_t x, std::uint32_t y) { return xwd_pixel(image, x, y); };
    const std::uint32_t piece_width = 640, piece_height = 480;
    if (width < piece_width || height < piece_height)
        return std::puts("screenshot smaller than the piece"), 1;
    // A full screen larger than the mode shows the picture in its middle.
    const std::uint32_t left = (width - piece_width) / 2, top = (height - piece_height) / 2;
    bool doubled = true;
    long lit = 0;
    for (std::uint32_t y = top; y < top + piece_height; y += 2) {
        for (std::uint32_t x = left; x < left + piece_width; x += 2) {
            std::uint32_t p = pixel(x, y);
            if (pixel(x + 1, y) != p || pixel(x, y + 1) != p || pixel(x + 1, y + 1) != p)
                doubled = false;
            if (p != 0)
                lit += 4;
        }
    }
    std::printf("size %ux%u doubled %s lit %.3f\n", width, height, doubled ? "yes" : "no",
                static_cast<double>(lit) / (piece_width * piece_height));
    return 0;
}

int main(int argc, char **argv)
{
    std::vector<unsigned char> bytes;
    if (argc != 3 || !read_file(argv[2], bytes))
        return std::puts("usage: examine wav|gaps|xwd FILE"), 2;
    if (std::strcmp(argv[1], "wav") == 0)
        return examine_wav(bytes);
    if (std::strcmp(argv[1], "gaps") == 0)
        return examine_gaps(bytes);
    if (std::strcmp(argv[1], "xwd") == 0)
        return examine_xwd(bytes);
    return std::puts("usage: examine wav|gaps|xwd FILE"), 2;
}
