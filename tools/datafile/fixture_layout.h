// The pictures of the fixture datafiles, shared by their builder and by the tests that read them.
#pragma once

// One image: its size, the one rectangle of it that is painted in its colour, and that colour
// (components exact at 16 bits per pixel). Everything outside the rectangle is pink (255, 0, 255).
struct fixture_image {
    int width, height;
    int opaque_x, opaque_y, opaque_width, opaque_height;
    int r, g, b;
};

enum { FIXTURE_OBJECTS = 23, FIXTURE_NONBITMAP_OBJECT = 11 };

// The 23 objects of complete.dat, in file order. Frames of one layer share a size; every object
// has a colour of its own. The sizes make each layer's top-left painted pixel stay visible when a
// dancer is drawn, while every layer still overlaps the layer drawn before it.
inline constexpr fixture_image fixture_objects[FIXTURE_OBJECTS] = {
    // Tiles: 24x24 with a 4-pixel pink strip at the right and at the bottom.
    {24, 24, 0, 0, 20, 20, 200, 64, 64},
    {24, 24, 0, 0, 20, 20, 64, 200, 64},
    {24, 24, 0, 0, 20, 20, 64, 64, 200},
    {24, 24, 0, 0, 20, 20, 200, 200, 64},
    // Layer 5, frames 0-2: pink in the two left columns.
    {24, 52, 2, 0, 22, 52, 248, 128, 0},
    {24, 52, 2, 0, 22, 52, 248, 160, 0},
    {24, 52, 2, 0, 22, 52, 248, 192, 0},
    // Layer 1, frames 0-3: pink in the four right columns.
    {20, 40, 0, 0, 16, 40, 0, 128, 248},
    {20, 40, 0, 0, 16, 40, 0, 160, 248},
    {20, 40, 0, 0, 16, 40, 0, 192, 248},
    {20, 40, 0, 0, 16, 40, 0, 224, 248},
    // Layer 3, frames 0-3: pink in the four bottom rows.
    {28, 40, 0, 0, 28, 36, 96, 48, 0},
    {28, 40, 0, 0, 28, 36, 128, 64, 0},
    {28, 40, 0, 0, 28, 36, 160, 80, 0},
    {28, 40, 0, 0, 28, 36, 192, 96, 0},
    // Layer 2, frames 0-3: pink in the six top rows.
    {16, 36, 0, 6, 16, 30, 0, 96, 0},
    {16, 36, 0, 6, 16, 30, 0, 128, 0},
    {16, 36, 0, 6, 16, 30, 0, 160, 0},
    {16, 36, 0, 6, 16, 30, 0, 192, 0},
    // Layer 4, frames 0-3: pink in the four top rows and the four left columns.
    {20, 30, 4, 4, 16, 26, 96, 96, 96},
    {20, 30, 4, 4, 16, 26, 128, 128, 128},
    {20, 30, 4, 4, 16, 26, 160, 160, 160},
    {20, 30, 4, 4, 16, 26, 224, 224, 224},
};

// The sprite of depth8.dat and depth24.dat: the same picture at both depths. At 8 bits the pink
// background is palette index 0 and the square is index 1.
inline constexpr fixture_image fixture_depth_sprite = {16, 16, 4, 4, 8, 8, 0, 160, 160};
