/* The web platform's drivers, as programs may name them, and what programs call on the page. */
#ifndef ALWEB_H
#define ALWEB_H

#ifndef ALLEGRO_WEB
#error bad include
#endif

#define SYSTEM_WEB AL_ID('W', 'E', 'B', ' ')
AL_VAR(SYSTEM_DRIVER, system_web);

#define TIMER_WEB AL_ID('W', 'E', 'B', 'T')
AL_VAR(TIMER_DRIVER, timer_web);

#define KEYBOARD_WEB AL_ID('W', 'E', 'B', 'K')
AL_VAR(KEYBOARD_DRIVER, keyboard_web);

#define GFX_WEB AL_ID('W', 'E', 'B', 'G')
AL_VAR(GFX_DRIVER, gfx_web);

#define DIGI_WEB AL_ID('W', 'E', 'B', 'S')
AL_VAR(DIGI_DRIVER, digi_web);

#ifdef __cplusplus
extern "C" {
#endif

/* Called by the program's waits, on its one thread, as often as it likes (the piece's frame
 * wait calls it until its frame is due): sleeps on the page's event loop until the page brings
 * something, at most about 4 ms in front (a hidden tab's clock runs once a second, but its audio
 * output wakes the wait as it asks), then takes it, in this order: the keys into key[], the
 * screen onto the canvas if an animation frame came (it holds the last whole pass), the blocks
 * of sound the output asked for (up to 16 a turn, so that a turn stays short; the rest at once
 * in the next), and the timer callbacks that are due. This is the only place where the
 * library's timer callbacks and mixing run. */
AL_FUNC(void, web_wait_for_page, (void));

/* Called by a program's sound code on its one thread, with the function or NULL: refill is then
 * called before each block is mixed, so that a stream's next part is filled before the mixer can
 * reach it, however many blocks the output asks for at once. */
AL_FUNC(void, web_refill_before_mixing, (void (*refill)(void)));

#ifdef __cplusplus
}
#endif

#endif
