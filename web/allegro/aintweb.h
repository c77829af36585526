/* What the web platform's drivers share: the page's side (web_library.js) and the wait's steps. */
#ifndef AINTWEB_H
#define AINTWEB_H

/* The page's side, in web_library.js; each is called on the page's one thread, by the program.
 * None calls back into the program: the page's callbacks note what they brought, and the
 * program takes it in web_wait_for_page. */
void web_page_wait(void); /* sleeps (ASYNCIFY) until a callback brought something */
void web_wait_stop(void);
int web_next_key(void); /* scancode * 2 + pressed, or -1 */
void web_keyboard_map(const char *dom_code, int scancode);
void web_keyboard_start(void);
void web_keyboard_stop(void);
int web_gfx_start(int width, int height);
int web_gfx_frame_due(void);
void web_gfx_put(const unsigned char *rgba);
void web_gfx_stop(void);
int web_sound_start(int frames);
int web_sound_wanted(int most); /* takes up to most of the blocks asked for */
void web_sound_give(const short *block, int frames);
void web_sound_stop(void);

/* The steps of web_wait_for_page, each in its driver; each does nothing while its driver is not
 * installed. */
void _web_keyboard_take(void); /* the keys pressed and let go, into key[] */
void _web_sound_mix(void);     /* blocks the output asked for, each refilled first */
void _web_timer_poll(void);    /* the timer callbacks due by the page's clock */
void _web_gfx_put(void);       /* the screen on the canvas, if an animation frame came */

#endif
