// The pictures of the fixture datafiles, shared by their builder and by the tests that read them.
#pragma once

#include "content/scene_objects.h"

#include <iterator>

// One image: its size, the one rectangle of it that is painted in its colour, and that colour
// (components exact at 16 bits per pixel). Everything outside the rectangle is pink (255, 0, 255).
struct fixture_image {
    int width, height;
    int opaque_x, opaque_y, opaque_width, opaque_height;
    int r, g, b;
};

// The fixture's stand-in for one kind of the scene's pictures: its run of objects, the size and
// painted rectangle its frames share, and a colour for each frame, so every object has a colour
// of its own. The sizes make each layer's top-left painted pixel stay visible when a dancer is
// drawn, while every layer still overlaps the layer drawn before it.
struct fixture_kind {
    int first_object, objects;
    struct {
        int width, height, opaque_x, opaque_y, opaque_width, opaque_height;
    } shape;
    struct {
        int r, g, b;
    } colours[4];
};

inline constexpr fixture_kind fixture_kinds[] = {
    // Tiles: 24x24 with a 4-pixel pink strip at the right and at the bottom.
    {FIRST_TILE_OBJECT,
     TILE_OBJECTS,
     {24, 24, 0, 0, 20, 20},
     {{200, 64, 64}, {64, 200, 64}, {64, 64, 200}, {200, 200, 64}}},
    // Heads: pink in the two left columns.
    {FIRST_HEAD_OBJECT,
     HEAD_OBJECTS,
     {24, 52, 2, 0, 22, 52},
     {{248, 128, 0}, {248, 160, 0}, {248, 192, 0}}},
    // Bodies: pink in the four right columns.
    {FIRST_BODY_OBJECT,
     BODY_OBJECTS,
     {20, 40, 0, 0, 16, 40},
     {{0, 128, 248}, {0, 160, 248}, {0, 192, 248}, {0, 224, 248}}},
    // Legs: pink in the four bottom rows.
    {FIRST_LEGS_OBJECT,
     LEGS_OBJECTS,
     {28, 40, 0, 0, 28, 36},
     {{96, 48, 0}, {128, 64, 0}, {160, 80, 0}, {192, 96, 0}}},
    // Arms: pink in the six top rows.
    {FIRST_ARMS_OBJECT,
     ARMS_OBJECTS,
     {16, 36, 0, 6, 16, 30},
     {{0, 96, 0}, {0, 128, 0}, {0, 160, 0}, {0, 192, 0}}},
    // Skirts: pink in the four top rows and the four left columns.
    {FIRST_SKIRT_OBJECT,
     SKIRT_OBJECTS,
     {20, 30, 4, 4, 16, 26},
     {{96, 96, 96}, {128, 128, 128}, {160, 160, 160}, {224, 224, 224}}},
};

// A scene with a kind of more frames than there are colours here needs more of them.
constexpr bool fixture_kinds_cover_the_scene()
{
    int covered = 0;
    for (const fixture_kind &kind : fixture_kinds) {
        if (kind.objects > static_cast<int>(std::size(kind.colours)))
            return false;
        covered += kind.objects;
    }
    return covered == SCENE_OBJECTS;
}
static_assert(fixture_kinds_cover_the_scene(), "every scene object needs a fixture picture");

// The fixture picture of scene object n, 0 <= n < SCENE_OBJECTS, as complete.dat holds it.
inline constexpr fixture_image fixture_object(int n)
{
    for (const fixture_kind &kind : fixture_kinds) {
        int frame = n - kind.first_object;
        if (frame >= 0 && frame < kind.objects) {
            const auto &s = kind.shape;
            const auto &c = kind.colours[frame];
            return {s.width,         s.height, s.opaque_x, s.opaque_y, s.opaque_width,
                    s.opaque_height, c.r,      c.g,        c.b};
        }
    }
    return {};
}

// The sprite of depth8.dat and depth24.dat: the same picture at both depths. At 8 bits the pink
// background is palette index 0 and the square is index 1.
inline constexpr fixture_image fixture_depth_sprite = {16, 16, 4, 4, 8, 8, 0, 160, 160};
