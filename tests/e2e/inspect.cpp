// Reads what a run of the piece left behind: the captured WAV and an xwd screenshot.
//   inspect wav FILE   prints "samples N peak P" (P up to 32768) for the captured 16-bit PCM
//   inspect xwd FILE   prints "size WxH doubled yes|no lit F" (F: share of non-black pixels)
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

static std::uint32_t big32(const unsigned char *p)
{
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// The capture device writes a WAV header whose sizes may stay unfinished when the program is
// killed, so the data is taken to run to the end of the file.
static int inspect_wav(const std::vector<unsigned char> &bytes)
{
    if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0)
        return std::puts("not a wav"), 1;
    size_t at = 12;
    int format = 0, bits = 0;
    while (at + 8 <= bytes.size()) {
        std::uint32_t size = little32(&bytes[at + 4]);
        if (std::memcmp(&bytes[at], "fmt ", 4) == 0 && at + 24 <= bytes.size()) {
            format = bytes[at + 8] | bytes[at + 9] << 8;
            bits = bytes[at + 22] | bytes[at + 23] << 8;
        }
        if (std::memcmp(&bytes[at], "data", 4) == 0) {
            at += 8;
            break;
        }
        at += 8 + size;
    }
    if (format != 1 || bits != 16)
        return std::puts("not 16-bit pcm"), 1;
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

static int inspect_xwd(const std::vector<unsigned char> &bytes)
{
    if (bytes.size() < 100)
        return std::puts("not an xwd"), 1;
    std::uint32_t header = big32(&bytes[0]), bits_per_pixel = big32(&bytes[44]);
    std::uint32_t width = big32(&bytes[16]), height = big32(&bytes[20]);
    std::uint32_t line = big32(&bytes[48]), colours = big32(&bytes[76]);
    bool msb = big32(&bytes[28]) == 1;
    size_t data = header + colours * 12;
    if (bits_per_pixel != 16 && bits_per_pixel != 32)
        return std::puts("unexpected depth"), 1;
    if (data + static_cast<size_t>(line) * height > bytes.size())
        return std::puts("short xwd"), 1;
    auto pixel = [&](std::uint32_t x, std::uint32_t y) -> std::uint32_t {
        const unsigned char *p = &bytes[data + y * line + x * (bits_per_pixel / 8)];
        if (bits_per_pixel == 16)
            return msb ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
        return msb ? big32(p) : little32(p);
    };
    bool doubled = width % 2 == 0 && height % 2 == 0;
    long lit = 0;
    for (std::uint32_t y = 0; y + 1 < height; y += 2) {
        for (std::uint32_t x = 0; x + 1 < width; x += 2) {
            std::uint32_t p = pixel(x, y);
            if (pixel(x + 1, y) != p || pixel(x, y + 1) != p || pixel(x + 1, y + 1) != p)
                doubled = false;
            if (p != 0)
                lit += 4;
        }
    }
    std::printf("size %ux%u doubled %s lit %.3f\n", width, height, doubled ? "yes" : "no",
                static_cast<double>(lit) / (static_cast<double>(width) * height));
    return 0;
}

int main(int argc, char **argv)
{
    std::vector<unsigned char> bytes;
    if (argc != 3 || !read_file(argv[2], bytes))
        return std::puts("usage: inspect wav|xwd FILE"), 2;
    if (std::strcmp(argv[1], "wav") == 0)
        return inspect_wav(bytes);
    if (std::strcmp(argv[1], "xwd") == 0)
        return inspect_xwd(bytes);
    return std::puts("usage: inspect wav|xwd FILE"), 2;
}
