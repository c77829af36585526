/* The web platform's timer driver: the library's timer callbacks run from the page's clock. */
#include "allegro.h"
#include "allegro/internal/aintern.h"
#include "aintweb.h"

#include <emscripten.h>

/* The program's wait wakes late and, in a hidden tab, only as the audio output asks, so the time
 * handed to the library is read off performance.now() at each poll rather than counted in
 * wake-ups: every callback that fell due since the last poll runs then. The polls come from the
 * program's wait alone (web_wait_for_page), on the program's own stack. */
static int timer_running = FALSE;
static double start_ms;
static long long ticks_handed; /* timer units given to the library since start_ms */

static long long ticks_by_clock(void)
{
    return (long long)((emscripten_get_now() - start_ms) * (TIMERS_PER_SECOND / 1000.0));
}

/* Runs the callbacks due by the time due, unless they have run already. */
static void hand_over(long long due)
{
    long long interval;
    /* The library takes an int; a hidden tab's gap of seconds is handed over in parts. */
    while ((interval = due - ticks_handed) > 0) {
        if (interval > 0x10000000)
            interval = 0x10000000;
        ticks_handed += interval;
        _handle_timer_tick((int)interval);
    }
}

void _web_timer_poll(void)
{
    if (timer_running)
        hand_over(ticks_by_clock());
}

static int web_timer_init(void)
{
    start_ms = emscripten_get_now();
    ticks_handed = 0;
    timer_running = TRUE;
    return 0;
}

static void web_timer_exit(void)
{
    web_wait_stop();
    timer_running = FALSE;
}

TIMER_DRIVER timer_web = {
    TIMER_WEB, empty_string, empty_string, "Web timer", web_timer_init, web_timer_exit,
    NULL,      NULL,         NULL,         NULL, /* callbacks: the library's queue */
    NULL,      NULL,                             /* retrace simulation */
    NULL                                         /* rest: the library's, on its own callback */
};

void web_wait_for_page(void)
{
    web_page_wait();
    _web_keyboard_take();
    _web_gfx_put();
    _web_sound_mix();
    _web_timer_poll();
}
