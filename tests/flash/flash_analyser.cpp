// The flash analyser as a program: decodes a video with FFmpeg's own programs and prints the
// worst second of general and of red flashes.
//   flash_analyser VIDEO
// prints one line each, "general: ..." and "red: ...", and exits 0 when both pass, 1 when one
// fails, 2 when the video cannot be read.
#include "flash_analysis.h"

#include <cstdio>
#include <string>
#include <vector>

// Single quotes around a path for the shell, its own single quotes spelt out.
static std::string quoted(const std::string &text)
{
    std::string out = "'";
    for (char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

static void print_figures(const char *name, const flash_figures &f)
{
    std::printf("%s: %s, at most %.1f flashes a second over a quarter of a region; %.0f%% of a "
                "region flashed more than 3 times in one second",
                name, flashes_pass(f) ? "pass" : "FAIL", f.most_flashes, 100 * f.worst_share);
    if (f.worst_frame >= 0)
        std::printf(" (the second ending at frame %d, region at %d,%d)", f.worst_frame, f.region_x,
                    f.region_y);
    std::printf("\n");
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: flash_analyser VIDEO\n");
        return 2;
    }
    const std::string video = quoted(argv[1]);
    const std::string probe = std::string(FFPROBE) +
                              " -v error -select_streams v:0 -show_entries "
                              "stream=width,height,r_frame_rate -of csv=p=0 " +
                              video;
    int width = 0, height = 0, rate = 0, rate_base = 0;
    FILE *in = popen(probe.c_str(), "r");
    const int read = in ? std::fscanf(in, "%d,%d,%d/%d", &width, &height, &rate, &rate_base) : 0;
    if (in)
        pclose(in);
    if (read != 4 || width < 3 || height < 3 || rate_base != 1 || rate < 1 || rate > 64) {
        std::fprintf(stderr, "flash_analyser: %s: no video stream of a whole frame rate up to 64\n",
                     argv[1]);
        return 2;
    }
    const std::string decode =
        std::string(FFMPEG) + " -v error -i " + video + " -map 0:v:0 -f rawvideo -pix_fmt rgb24 -";
    in = popen(decode.c_str(), "r");
    if (!in) {
        std::fprintf(stderr, "flash_analyser: cannot run ffmpeg\n");
        return 2;
    }
    flash_analysis analysis;
    start_flash_analysis(analysis, width, height, rate);
    std::vector<std::uint8_t> frame(static_cast<std::size_t>(width) * height * 3);
    while (std::fread(frame.data(), 1, frame.size(), in) == frame.size())
        add_flash_frame(analysis, frame.data());
    if (pclose(in) != 0 || analysis.frames == 0) {
        std::fprintf(stderr, "flash_analyser: %s: ffmpeg could not decode it\n", argv[1]);
        return 2;
    }
    std::printf("%d frames of %dx%d at %d a second\n", analysis.frames, width, height, rate);
    print_figures("general", analysis.general.figures);
    print_figures("red", analysis.red.figures);
    return flashes_pass(analysis.general.figures) && flashes_pass(analysis.red.figures) ? 0 : 1;
}
