// A flash analyser after WCAG 2.3.1 (three flashes or below the threshold), for frames of RGB
// pixels: general flashes of relative luminance and red flashes, counted pixel by pixel and
// judged over every 1-second span and every region a third of the picture's width by a third of
// its height.
#pragma once

#include <cstdint>
#include <vector>

// How one kind of flash fared over the frames so far: the largest share of a region whose pixels
// each flashed more than three times within one second (failing above 0.25), and the most flashes
// in one second that more than a quarter of some region reached, in halves (a flash is a pair of
// opposing transitions, so 7 transitions are 3.5 flashes). worst_frame ends the second of
// worst_share and region_x, region_y is that region's top-left corner.
struct flash_figures {
    double worst_share = 0;
    double most_flashes = 0;
    int worst_frame = -1;
    int region_x = 0, region_y = 0;
};

// Where one pixel's signal last turned: the extreme it has reached since its last transition and
// the direction of that transition (0 before the first, when lowest and highest bound it).
struct flash_track {
    float extreme = 0, lowest = 0, highest = 0;
    std::int8_t direction = 0;
    bool started = false;
};

// One kind of flash over the whole picture: the pixels' tracks and, for each pixel, a bit per
// frame of the last second that is set where the pixel made a transition.
struct flash_channel {
    std::vector<flash_track> tracks;
    std::vector<std::uint64_t> recent;
    flash_figures figures;
};

struct flash_analysis {
    int width = 0, height = 0, frames_per_second = 0, frames = 0;
    flash_channel general, red;
    std::vector<int> counts;       // transitions in the last second, per pixel
    std::vector<std::int32_t> sum; // a summed-area table, (width + 1) x (height + 1)
};

// Called once before the first frame: a picture of width x height pixels (3 x 3 at least),
// frames_per_second from 1 to 64.
void start_flash_analysis(flash_analysis &analysis, int width, int height, int frames_per_second);

// Called once per frame in order: rgb holds width x height pixels of 3 bytes (red, green, blue,
// sRGB), row by row. Updates both channels' figures for the second that ends with this frame.
void add_flash_frame(flash_analysis &analysis, const std::uint8_t *rgb);

// True when the figures keep within WCAG 2.3.1: no region has more than a quarter of it flashing
// more than three times in any second.
bool flashes_pass(const flash_figures &figures);
