/* Which platform the library is built for: the web, with the portable C core only. */
#define ALLEGRO_WEB

#define ALLEGRO_NO_ASM
#define ALLEGRO_USE_C
