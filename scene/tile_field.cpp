// Deals, re-deals and draws the tile field.
#include "scene/tile_field.h"

#include "scene/assets.h"
#include "scene/random_stream.h"

// A cell holds 0 for no tile, or v to show tile object v - 1.
enum { TILE_PITCH = 24, FIELD_LEFT = 4, TILE_VALUES = TILE_OBJECTS + 1, REDEAL_ODDS = 4 };

void fill_tile_field(int tile_field[TILE_FIELD_CELLS])
{
    for (int cell = 0; cell < TILE_FIELD_CELLS; cell++)
        tile_field[cell] = scene_rand() % TILE_VALUES;
}

void redeal_tile_field(int tile_field[TILE_FIELD_CELLS])
{
    // Cell order is column by column, the order of the cells in the array.
    for (int cell = 0; cell < TILE_FIELD_CELLS; cell++) {
        if (scene_rand() % REDEAL_ODDS == 1)
            tile_field[cell] = scene_rand() % TILE_VALUES;
    }
}

void draw_tile_field(BITMAP *canvas, const int tile_field[TILE_FIELD_CELLS], DATAFILE *scene_data)
{
    for (int c = 0; c < TILE_COLUMNS; c++) {
        for (int r = 0; r < TILE_ROWS; r++) {
            const int value = tile_field[TILE_ROWS * c + r];
            if (value != 0)
                draw_sprite(canvas, scene_image(scene_data, FIRST_TILE_OBJECT + value - 1),
                            TILE_PITCH * c + FIELD_LEFT, TILE_PITCH * r);
        }
    }
}
