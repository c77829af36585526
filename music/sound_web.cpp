// The browser build's sound: the library's web driver mixes in the page's one thread, and the
// module player's refill runs there before each block it mixes.
#include "music/sound_driver.h"

#include "music/render.h"

#include <allegro.h>
#include <emscripten.h>

void offer_recovering_sound_driver() {}

bool refill_before_mixing(void (*refill)())
{
    web_refill_before_mixing(refill);
    return false;
}

// Called by the page while its start screen is up, on a module of its own whose main never
// runs: the tune loaded and let go, so that the engine has the loader's code compiled when the
// program loads the tune after Start (in WebKit, loading it the first time took 140 ms).
extern "C" EMSCRIPTEN_KEEPALIVE int zib_warm_up(const void *data, int size)
{
    mod_render *render = open_mod_render(data, static_cast<std::size_t>(size));
    if (!render)
        return 0;
    close_mod_render(render);
    return 1;
}
