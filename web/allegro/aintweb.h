/* What the web platform's drivers share: the page's side (web_library.js) and the timer poll. */
#ifndef AINTWEB_H
#define AINTWEB_H

/* The page's side, in web_library.js; each is called on the page's one thread. */
void web_timer_start(void (*poll)(void));
void web_timer_stop(void);
void web_keyboard_map(const char *dom_code, int scancode);
void web_keyboard_start(void (*key_event)(int scancode, int pressed));
void web_keyboard_stop(void);
int web_gfx_start(int width, int height, unsigned char *(*frame)(void));
void web_gfx_stop(void);
int web_sound_start(int frames, short *(*mix)(void));
void web_sound_stop(void);

/* Called by the page's interval timer and by the sound driver before each mix: runs the
 * library's timer callbacks that are due by the time elapsed on the page's clock. */
void _web_timer_poll(void);

#endif
