// The background field of 13 by 10 flickering tiles.
#pragma once

#include <allegro.h>

enum { TILE_COLUMNS = 13, TILE_ROWS = 10, TILE_FIELD_CELLS = TILE_COLUMNS * TILE_ROWS };

// Cells are stored column by column: cell (c, r) is entry TILE_ROWS * c + r, valued 0 (empty) to
// TILE_OBJECTS.

// Called once by start-up on the main thread: deals every cell its first value.
void fill_tile_field(int tile_field[TILE_FIELD_CELLS]);

// Called by update_scene once per pass on the main thread, after the pose: re-deals about one
// cell in four, column by column, each cell's test followed at once by its new value.
void redeal_tile_field(int tile_field[TILE_FIELD_CELLS]);

// Called by draw_scene after the canvas is cleared: draws the field as it stands; draws nothing
// from the stream, so the same field may be drawn any number of times.
void draw_tile_field(BITMAP *canvas, const int tile_field[TILE_FIELD_CELLS], DATAFILE *scene_data);
