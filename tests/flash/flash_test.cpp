// The flash analyser on made-up pictures: a block that cycles through colours over black, with
// what WCAG 2.3.1 makes of it.
#include "flash_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

struct rgb {
    std::uint8_t r, g, b;
};

// The sRGB grey whose relative luminance is nearest to luminance.
rgb grey(double luminance)
{
    const double v =
        luminance <= 0.0031308 ? 12.92 * luminance : 1.055 * std::pow(luminance, 1 / 2.4) - 0.055;
    const auto byte = static_cast<std::uint8_t>(std::lround(v * 255));
    return {byte, byte, byte};
}

// Black, then up to the top in steps and down again, one step a frame.
std::vector<rgb> ramp(double top, int steps)
{
    std::vector<rgb> colours;
    for (int i = 0; i < steps; i++)
        colours.push_back(grey(top * i / steps));
    for (int i = steps; i > 0; i--)
        colours.push_back(grey(top * i / steps));
    return colours;
}

// The picture is 30 x 30, so a region is 10 x 10; the block sits at its top-left corner and shows
// the colours in turn, each for hold frames, over 2 s at 60 frames a second.
struct flash_case {
    const char *name;
    std::vector<rgb> colours;
    int hold;
    int block_width, block_height;
    double general_flashes, general_share; // the figures expected
    double red_flashes, red_share;
};

const rgb black{0, 0, 0}, white{255, 255, 255};

const flash_case cases[] = {
    {"white on black three times a second", {black, white}, 10, 30, 30, 3, 0, 0, 0},
    {"white on black a little faster", {black, white}, 9, 30, 30, 3.5, 1, 0, 0},
    {"every frame on a fifth of a region", {black, white}, 1, 4, 5, 0, 0.2, 0, 0},
    {"every frame on a third of a region", {black, white}, 1, 6, 6, 30, 0.36, 0, 0},
    {"a swing under 0.1", {black, grey(0.08)}, 1, 30, 30, 0, 0, 0, 0},
    {"a swing of 0.11", {black, grey(0.11)}, 1, 30, 30, 30, 1, 0, 0},
    {"a swing whose darker end is at 0.85", {grey(0.85), white}, 1, 30, 30, 0, 0, 0, 0},
    {"saturated red and a grey as bright", {{255, 0, 0}, grey(0.2126)}, 1, 30, 30, 0, 0, 30, 1},
    {"a red too pale to count", {{200, 100, 100}, grey(0.22)}, 1, 30, 30, 0, 0, 0, 0},
    // Every step under 0.1, every swing 0.2: five frames make one transition.
    {"a swing built up over five frames", ramp(0.2, 5), 1, 30, 30, 6, 1, 0, 0},
    {"black to white and back once a second", ramp(1, 30), 1, 30, 30, 1, 0, 0, 0},
};

void PrintTo(const flash_case &c, std::ostream *os)
{
    *os << c.name;
}

class FlashCases : public testing::TestWithParam<flash_case>
{
};

TEST_P(FlashCases, FiguresAndVerdict)
{
    const flash_case &c = GetParam();
    const int size = 30;
    flash_analysis analysis;
    start_flash_analysis(analysis, size, size, 60);
    std::vector<std::uint8_t> frame(size * size * 3);
    for (int t = 0; t < 120; t++) {
        const rgb colour = c.colours[(t / c.hold) % c.colours.size()];
        for (int y = 0; y < size; y++) {
            for (int x = 0; x < size; x++) {
                const rgb p = x < c.block_width && y < c.block_height ? colour : black;
                std::uint8_t *out = &frame[3 * (y * size + x)];
                out[0] = p.r;
                out[1] = p.g;
                out[2] = p.b;
            }
        }
        add_flash_frame(analysis, frame.data());
    }
    EXPECT_DOUBLE_EQ(analysis.general.figures.most_flashes, c.general_flashes);
    EXPECT_DOUBLE_EQ(analysis.general.figures.worst_share, c.general_share);
    EXPECT_DOUBLE_EQ(analysis.red.figures.most_flashes, c.red_flashes);
    EXPECT_DOUBLE_EQ(analysis.red.figures.worst_share, c.red_share);
    EXPECT_EQ(flashes_pass(analysis.general.figures), c.general_share <= 0.25);
    EXPECT_EQ(flashes_pass(analysis.red.figures), c.red_share <= 0.25);
}

std::string case_name(const testing::TestParamInfo<flash_case> &info)
{
    std::string name;
    for (const char *p = info.param.name; *p; p++)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(Flashes, FlashCases, testing::ValuesIn(cases), case_name);

} // namespace
