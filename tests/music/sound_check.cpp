// The sound tests' helper: writes a tune that sounds without a break, and lists the silences in
// a recording of it.
//   sound_check tone OUT.xm    a 4-channel tune holding one tone, looping with no gap
//   sound_check gaps FILE.wav  "first MS" for the first sound, then "gap MS LENGTH" for every
//                              silence of 10 ms or more after it (16-bit stereo at 44100 Hz)
#include "tests/music/tunes.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{

// The samples after the WAV header's "data" tag and size; a recorder stopped by a signal leaves
// the size unwritten, so the rest of the file is taken.
std::vector<short> wav_samples(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), {});
    const std::size_t data = bytes.find("data");
    std::vector<short> samples;
    if (data == std::string::npos)
        return samples;
    samples.resize((bytes.size() - data - 8) / 2);
    std::memcpy(samples.data(), bytes.data() + data + 8, samples.size() * 2);
    return samples;
}

int list_gaps(const char *path)
{
    const std::vector<short> samples = wav_samples(path);
    const std::size_t window = 220; // frames: 5 ms
    const std::size_t windows = samples.size() / 2 / window;
    long first = -1, silent_since = -1;
    for (std::size_t w = 0; w <= windows; ++w) {
        bool silent = true;
        for (std::size_t i = 0; w < windows && i < 2 * window && silent; ++i)
            silent = std::abs(samples[2 * window * w + i]) <= 200;
        if (first < 0) {
            if (!silent && w < windows)
                std::printf("first %ld\n", first = long(w) * 5);
            continue;
        }
        if (silent && w < windows && silent_since < 0)
            silent_since = long(w);
        if ((!silent || w == windows) && silent_since >= 0) {
            const long length = (long(w) - silent_since) * 5;
            if (length >= 10 && w < windows)
                std::printf("gap %ld %ld\n", silent_since * 5, length);
            silent_since = -1;
        }
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "tone") == 0)
        return write_xm_file(tone_tune(4, {{{0}}}), argv[2]) ? 0 : 1;
    if (argc == 3 && std::strcmp(argv[1], "gaps") == 0)
        return list_gaps(argv[2]);
    std::fprintf(stderr, "usage: sound_check tone OUT.xm | gaps FILE.wav\n");
    return 2;
}
