/* The web platform's system driver and the lists of its drivers. */
#include "allegro.h"
#include "allegro/internal/aintern.h"

/* The page scales the picture itself, so programs see a desktop of one 320x240 canvas, at the
 * depth whose pixels the canvas takes as they are (the graphics driver orders them as ImageData
 * does), so a program's own colour conversion is the only one. */
#define DESKTOP_WIDTH 320
#define DESKTOP_HEIGHT 240
#define DESKTOP_DEPTH 32

static int web_sys_init(void)
{
    os_type = OSTYPE_UNKNOWN;
    return 0;
}

static void web_sys_exit(void) {}

static int web_desktop_color_depth(void)
{
    return DESKTOP_DEPTH;
}

static int web_get_desktop_resolution(int *width, int *height)
{
    *width = DESKTOP_WIDTH;
    *height = DESKTOP_HEIGHT;
    return 0;
}

static void web_get_gfx_safe_mode(int *driver, struct GFX_MODE *mode)
{
    *driver = GFX_WEB;
    mode->width = DESKTOP_WIDTH;
    mode->height = DESKTOP_HEIGHT;
    mode->bpp = DESKTOP_DEPTH;
}

SYSTEM_DRIVER system_web = {
    SYSTEM_WEB,
    empty_string,
    empty_string,
    "Web",
    web_sys_init,
    web_sys_exit,
    NULL,
    NULL,
    NULL,
    NULL, /* executable name, resources, title, close button */
    NULL,
    NULL, /* message, assert: the standard streams serve */
    NULL,
    NULL, /* console state */
    NULL,
    NULL,
    NULL,
    NULL,
    NULL, /* bitmaps: the library's memory bitmaps */
    NULL,
    NULL,
    NULL, /* palette, vtables */
    NULL,
    NULL, /* display switching */
    web_desktop_color_depth,
    web_get_desktop_resolution,
    web_get_gfx_safe_mode,
    NULL, /* yield_timeslice */
    NULL,
    NULL,
    NULL,
    NULL, /* mutexes: the page has one thread */
    NULL,
    NULL,
    NULL,
    NULL,
    NULL,
    NULL,
    NULL /* the driver lists below */
};

_DRIVER_INFO _system_driver_list[] = {
    {SYSTEM_WEB, &system_web, TRUE}, {SYSTEM_NONE, &system_none, FALSE}, {0, NULL, 0}};

_DRIVER_INFO _timer_driver_list[] = {{TIMER_WEB, &timer_web, TRUE}, {0, NULL, 0}};

_DRIVER_INFO _keyboard_driver_list[] = {{KEYBOARD_WEB, &keyboard_web, TRUE}, {0, NULL, 0}};

_DRIVER_INFO _mouse_driver_list[] = {{0, NULL, 0}};

_DRIVER_INFO _gfx_driver_list[] = {{GFX_WEB, &gfx_web, TRUE}, {0, NULL, 0}};

_DRIVER_INFO _digi_driver_list[] = {{DIGI_WEB, &digi_web, TRUE}, {0, NULL, 0}};

BEGIN_MIDI_DRIVER_LIST
END_MIDI_DRIVER_LIST

BEGIN_JOYSTICK_DRIVER_LIST
END_JOYSTICK_DRIVER_LIST
