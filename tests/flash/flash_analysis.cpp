// Counts each pixel's general and red transitions over the last second and finds the region
// where most of its area flashed too often.
#include "flash_analysis.h"

#include <array>
#include <bitset>
#include <cmath>

// WCAG 2.3.1's thresholds: a general transition is a change of relative luminance of 0.1 or
// more whose darker end is below 0.8; a red one is a change of 20 or more in (R - G - B) x 320
// of a saturated red (R / (R + G + B) at 0.8 or more; any other colour counts 0), both on the
// linear channels. More than three flashes, six transitions, in a second fail where they cover
// more than a quarter of a region.
const float LUMINANCE_STEP = 0.1f, DARKER_BELOW = 0.8f, RED_STEP = 20.0f, RED_SHARE = 0.8f;
const int MOST_TRANSITIONS = 6;
const double MOST_SHARE = 0.25;

// The sRGB curve undone, for each byte value.
static const std::array<float, 256> &linear_table()
{
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int value = 0; value < 256; value++) {
            const double v = value / 255.0;
            t[value] =
                static_cast<float>(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

// One new value of a pixel's signal; true when it completes a transition. A swing builds up over
// as many frames as it takes, and a swing on in the same direction extends the last transition
// rather than making another.
static bool track_value(flash_track &t, float value, float step, float darker_below)
{
    if (!t.started) {
        t.started = true;
        t.extreme = t.lowest = t.highest = value;
        return false;
    }
    if (t.direction == 0) {
        t.lowest = std::fmin(t.lowest, value);
        t.highest = std::fmax(t.highest, value);
        if (value - t.lowest >= step && t.lowest < darker_below)
            t.direction = 1;
        else if (t.highest - value >= step && value < darker_below)
            t.direction = -1;
        else
            return false;
        t.extreme = value;
        return true;
    }
    if (t.direction > 0) {
        if (value > t.extreme) {
            t.extreme = value;
            return false;
        }
        if (t.extreme - value < step || value >= darker_below)
            return false;
    } else {
        if (value < t.extreme) {
            t.extreme = value;
            return false;
        }
        if (value - t.extreme < step || t.extreme >= darker_below)
            return false;
    }
    t.direction = static_cast<std::int8_t>(-t.direction);
    t.extreme = value;
    return true;
}

void start_flash_analysis(flash_analysis &analysis, int width, int height, int frames_per_second)
{
    analysis.width = width;
    analysis.height = height;
    analysis.frames_per_second = frames_per_second;
    analysis.frames = 0;
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    for (flash_channel *c : {&analysis.general, &analysis.red}) {
        c->tracks.assign(pixels, flash_track{});
        c->recent.assign(pixels, 0);
        c->figures = flash_figures{};
    }
    analysis.counts.assign(pixels, 0);
    analysis.sum.assign(static_cast<std::size_t>(width + 1) * (height + 1), 0);
}

// The summed-area table of the pixels whose count is at least least.
static void sum_at_least(flash_analysis &a, int least)
{
    const int w = a.width + 1;
    for (int y = 0; y < a.height; y++) {
        std::int32_t row = 0;
        for (int x = 0; x < a.width; x++) {
            row += a.counts[static_cast<std::size_t>(y) * a.width + x] >= least;
            a.sum[(y + 1) * w + x + 1] = a.sum[y * w + x + 1] + row;
        }
    }
}

// The region with most pixels in the summed-area table: its count, and its corner.
static int busiest_region(const flash_analysis &a, int &region_x, int &region_y)
{
    const int w = a.width + 1, rw = a.width / 3, rh = a.height / 3;
    int most = -1;
    for (int y = 0; y + rh <= a.height; y++) {
        for (int x = 0; x + rw <= a.width; x++) {
            const int n = a.sum[(y + rh) * w + x + rw] - a.sum[y * w + x + rw] -
                          a.sum[(y + rh) * w + x] + a.sum[y * w + x];
            if (n > most) {
                most = n;
                region_x = x;
                region_y = y;
            }
        }
    }
    return most;
}

// The second that ends with this frame, judged from the channel's transitions.
static void judge_second(flash_analysis &a, flash_channel &c)
{
    const std::uint64_t window = a.frames_per_second == 64
                                     ? ~std::uint64_t{0}
                                     : (std::uint64_t{1} << a.frames_per_second) - 1;
    for (std::size_t p = 0; p < c.recent.size(); p++)
        a.counts[p] = static_cast<int>(std::bitset<64>(c.recent[p] & window).count());
    const double region_pixels = double(a.width / 3) * (a.height / 3);
    int x = 0, y = 0;
    sum_at_least(a, MOST_TRANSITIONS + 1);
    const double share = busiest_region(a, x, y) / region_pixels;
    if (share > c.figures.worst_share) {
        c.figures.worst_share = share;
        c.figures.worst_frame = a.frames - 1;
        c.figures.region_x = x;
        c.figures.region_y = y;
    }
    // Raised one transition at a time while more than a quarter of some region reaches the next.
    for (int next = static_cast<int>(c.figures.most_flashes * 2) + 1; next <= 64; next++) {
        sum_at_least(a, next);
        if (busiest_region(a, x, y) <= MOST_SHARE * region_pixels)
            break;
        c.figures.most_flashes = next / 2.0;
    }
}

void add_flash_frame(flash_analysis &a, const std::uint8_t *rgb)
{
    const std::array<float, 256> &linear = linear_table();
    for (std::size_t p = 0; p < a.counts.size(); p++) {
        const float r = linear[rgb[3 * p]], g = linear[rgb[3 * p + 1]], b = linear[rgb[3 * p + 2]];
        const float luminance = 0.2126f * r + 0.7152f * g + 0.0722f * b;
        const float total = r + g + b;
        const float redness =
            total > 0 && r >= RED_SHARE * total ? std::fmax(0.0f, (r - g - b) * 320.0f) : 0.0f;
        a.general.recent[p] = a.general.recent[p] << 1 | track_value(a.general.tracks[p], luminance,
                                                                     LUMINANCE_STEP, DARKER_BELOW);
        a.red.recent[p] =
            a.red.recent[p] << 1 | track_value(a.red.tracks[p], redness, RED_STEP, 1e30f);
    }
    a.frames++;
    judge_second(a, a.general);
    judge_second(a, a.red);
}

bool flashes_pass(const flash_figures &figures)
{
    return figures.worst_share <= MOST_SHARE;
}
