/* The web platform's graphics driver: the screen a memory bitmap, put on the page's canvas. */
#include "allegro.h"
#include "allegro/internal/aintern.h"
#include "aintweb.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* The largest screen the driver makes; a canvas far past the desktop would only waste memory. */
#define MAX_SIDE 4096

static void *screen_memory;
static uint32_t *rgba; /* the canvas's pixels, red first in memory, as ImageData has them */
static int screen_w, screen_h, screen_depth;

#define OPAQUE 0xFF000000u

static uint32_t canvas_pixel(int r, int g, int b)
{
    return (uint32_t)r | ((uint32_t)g << 8) | ((uint32_t)b << 16) | OPAQUE;
}

/* Called by the program's wait when an animation frame came: the screen as it stands, converted
 * for the canvas and put there. The program draws only between waits, so each frame shows a
 * whole pass. A 32-bit
 * screen (the desktop's depth here) has the canvas's own byte order, so its colours are already
 * the program's conversion and only want to be opaque; other depths go through getpixel. */
void _web_gfx_put(void)
{
    int x, y;
    uint32_t *out = rgba;
    if (!rgba || !web_gfx_frame_due())
        return;
    if (screen_depth == 32) {
        for (y = 0; y < screen_h; y++) {
            const uint32_t *in = (const uint32_t *)screen->line[y];
            for (x = 0; x < screen_w; x++)
                *out++ = in[x] | OPAQUE;
        }
    } else {
        for (y = 0; y < screen_h; y++)
            for (x = 0; x < screen_w; x++) {
                int c = getpixel(screen, x, y);
                *out++ = canvas_pixel(getr_depth(screen_depth, c), getg_depth(screen_depth, c),
                                      getb_depth(screen_depth, c));
            }
    }
    web_gfx_put((const unsigned char *)rgba);
}

static void web_gfx_free(void)
{
    free(screen_memory);
    free(rgba);
    screen_memory = rgba = NULL;
}

static BITMAP *web_gfx_init(int w, int h, int v_w, int v_h, int color_depth)
{
    BITMAP *bitmap;
    if (w < 1 || h < 1 || w > MAX_SIDE || h > MAX_SIDE || (v_w && v_w != w) || (v_h && v_h != h)) {
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE,
                 get_config_text("Unsupported screen size: the canvas has no virtual screen"));
        return NULL;
    }
    screen_memory = calloc((size_t)w * h, BYTES_PER_PIXEL(color_depth));
    rgba = malloc((size_t)w * h * 4);
    if (!screen_memory || !rgba) {
        web_gfx_free();
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("Not enough memory"));
        return NULL;
    }
    /* ImageData's order, red in the lowest byte: what the program's colours are made in, so the
     * frame copies them as they are. */
    if (color_depth == 32) {
        _rgb_r_shift_32 = 0;
        _rgb_g_shift_32 = 8;
        _rgb_b_shift_32 = 16;
        _rgb_a_shift_32 = 24;
    }

    bitmap = _make_bitmap(w, h, (uintptr_t)screen_memory, &gfx_web, color_depth,
                          w * BYTES_PER_PIXEL(color_depth));
    if (!bitmap || !web_gfx_start(w, h)) {
        web_gfx_free();
        ustrzcpy(allegro_error, ALLEGRO_ERROR_SIZE, get_config_text("No canvas on the page"));
        return NULL;
    }
    screen_w = w;
    screen_h = h;
    screen_depth = color_depth;
    gfx_web.w = w;
    gfx_web.h = h;
    return bitmap;
}

static void web_gfx_exit(BITMAP *bitmap)
{
    (void)bitmap;
    web_gfx_stop();
    web_gfx_free();
}

GFX_DRIVER gfx_web = {
    GFX_WEB,
    empty_string,
    empty_string,
    "Web canvas",
    web_gfx_init,
    web_gfx_exit,
    NULL,
    NULL,
    NULL, /* scroll, vsync, set_palette: the library's palette serves */
    NULL,
    NULL,
    NULL, /* scrolling, triple buffering */
    NULL,
    NULL,
    NULL,
    NULL, /* video bitmaps */
    NULL,
    NULL, /* system bitmaps */
    NULL,
    NULL,
    NULL,
    NULL, /* hardware mouse */
    NULL,
    NULL,
    NULL,
    NULL, /* drawing mode, video state, blender */
    NULL, /* mode list */
    0,
    0,    /* the screen's size, set by init */
    TRUE, /* linear */
    0,
    0,
    0,
    0,    /* banks, video memory */
    FALSE /* the canvas is the whole screen the program has: full screen */
};
