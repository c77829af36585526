// Where the tile field's cells land on the canvas.
#include "scene_support.h"

#include "scene/random_stream.h"
#include "scene/tile_field.h"

TEST(SceneTileField, CellsLandOnTheirGrid)
{
    DATAFILE *data = fixture_data("complete.dat");
    ASSERT_TRUE(data);
    bitmap_ptr canvas = make_canvas();
    reset_scene_rand();
    int field[TILE_FIELD_CELLS];
    fill_tile_field(field);

    struct corner_cell {
        int column, row, x, y;
    };
    const corner_cell corners[] = {
        {0, 0, 4, 0}, {12, 0, 292, 0}, {0, 9, 4, 216}, {12, 9, 292, 216}};
    bool corners_seen = false;
    for (int pass = 1; pass <= 200 && !corners_seen; pass++) {
        redeal_tile_field(field);
        clear_bitmap(canvas.get());
        draw_tile_field(canvas.get(), field, data);
        picture expected;
        paint_tile_field(expected, field);
        ASSERT_TRUE(canvas_matches(canvas.get(), expected)) << "pass " << pass;

        // The strips beside the field are never drawn.
        for (int y = 0; y < 240; y++)
            for (int x : {0, 1, 2, 3, 316, 317, 318, 319})
                ASSERT_EQ(pixel(canvas.get(), x, y), 0) << "(" << x << ", " << y << ")";

        // Empty cells show the cleared canvas.
        int empty_cells = 0;
        for (int cell = 0; cell < TILE_FIELD_CELLS; cell++) {
            if (field[cell] != 0)
                continue;
            empty_cells++;
            int x0 = 24 * (cell / 10) + 4, y0 = 24 * (cell % 10);
            for (int y = y0; y < y0 + 24; y++)
                for (int x = x0; x < x0 + 24; x++)
                    ASSERT_EQ(pixel(canvas.get(), x, y), 0) << "cell " << cell;
        }
        ASSERT_GT(empty_cells, 0);

        // Spelled out for the corner cells once all four show a tile: the tile's top-left pixel
        // at the cell's place, with the pink edges of its neighbours left and above it.
        bool all_shown = true;
        for (const corner_cell &c : corners)
            all_shown = all_shown && field[10 * c.column + c.row] != 0;
        if (!all_shown)
            continue;
        corners_seen = true;
        for (const corner_cell &c : corners) {
            int value = field[10 * c.column + c.row];
            EXPECT_EQ(pixel(canvas.get(), c.x, c.y), object_colour(value - 1));
            EXPECT_EQ(pixel(canvas.get(), c.x - 1, c.y), 0);
            if (c.y > 0) {
                EXPECT_EQ(pixel(canvas.get(), c.x, c.y - 1), 0);
            }
        }
    }
    EXPECT_TRUE(corners_seen);
}
