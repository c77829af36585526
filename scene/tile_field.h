// The background field of 13 by 10 flickering tiles.
#pragma once

#include <allegro.h>

enum { TILE_COLUMNS = 13, TILE_ROWS = 10, TILE_FIELD_CELLS = TILE_COLUMNS * TILE_ROWS };

// Cells are stored column by column: cell (c, r) is entry TILE_ROWS * c + r, valued 0 (empty) to
// TILE_OBJECTS.

// Called once by start-up on the main thread: deals every cell its first value.
void fill_tile_field(int tile_field[TILE_FIELD_CELLS]);

// Called by the main loop once per pass on the main thread, after the canvas is cleared: re-deals
// about one cell in four and draws the field.
void draw_tile_field(BITMAP *canvas, int tile_field[TILE_FIELD_CELLS], DATAFILE *scene_data);
