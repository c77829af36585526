// What the scene tests share: the fixture data, canvases, an independent model of the scene's
// random draws, and a painter that predicts the canvas from the fixture pictures' geometry.
#pragma once

#include <allegro.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

// Called by every test before it touches Allegro: starts it headless at 16 bits, once per process,
// with the default palette that setting the screen mode would bring.
void start_allegro_headless();

// Loads a fixture datafile by file name (for example "complete.dat"), once per process; null when
// it cannot be read. The data lives until the process ends.
DATAFILE *fixture_data(const char *name);

struct bitmap_deleter {
    void operator()(BITMAP *bmp) const { destroy_bitmap(bmp); }
};
using bitmap_ptr = std::unique_ptr<BITMAP, bitmap_deleter>;

// A cleared 320x240 canvas at 16 bits.
bitmap_ptr make_canvas();

// The scene's stream written out afresh: state 1, state = state * 214013 + 2531011, draw the
// 15 bits above the lowest 16.
struct model_stream {
    std::uint32_t state = 1;
};
int model_draw(model_stream &stream);

// The first `count` draws of the stream from its start.
std::vector<int> model_draws(int count);

// The scene state a run holds, with the stream that deals it.
struct model_scene {
    model_stream stream;
    int tile_field[130];
    int pose[5]; // layers 1 to 5
    int pose_counter;
};

// Start-up: pose reset, then the 130 draws of the first deal in sweep order.
void model_start(model_scene &scene);

// One pass of the loop's draws; returns the roaming dancer's anchor. `redeals` counts the cells
// dealt anew.
int model_pass(model_scene &scene, int *redeals = nullptr);

// The re-deal sweep alone, from the stream as it stands; returns the number of cells re-dealt.
int model_redeal(model_stream &stream, int tile_field[130]);

// A predicted canvas: 320x240 pixels at 16 bits, black to begin with.
struct picture {
    std::vector<int> pixels = std::vector<int>(320 * 240, 0);
};

// The 16-bit colour of a fixture object, as it arrives from complete.dat.
int object_colour(int object);

// Paints what draw_sprite of fixture object `object` at (x, y) shows, clipped to the canvas.
void paint_object(picture &expected, int object, int x, int y);

// Every non-empty cell of the field at its place.
void paint_tile_field(picture &expected, const int tile_field[130]);

// The five layers of one dancer in drawing order: the home dancer's places, shifted by anchor - 64.
void paint_dancer(picture &expected, const int pose[5], int anchor);

// Passes when every pixel of the canvas equals the prediction; otherwise names the first
// differing pixel and how many differ.
testing::AssertionResult canvas_matches(BITMAP *canvas, const picture &expected);

// The canvas pixel at (x, y).
int pixel(BITMAP *canvas, int x, int y);

// Where the home dancer's five layers go for a pose, in drawing order: layers 1 to 5 as objects
// 7, 15, 11, 19, 4 plus their frames at (64, 96), (54, 96), (64, 128), (64, 128), (72, 48).
struct placement {
    int object, x, y;
};
std::vector<placement> home_placements(const int pose[5]);
