// What the tests ask of an opened module beyond what the player needs: where play is, and how
// many channels the module has.
#pragma once

struct mod_render;

// Called by the thread that owns render: the order index now playing (-1 for a null render),
// and the module's channels (0 for a null render).
int mod_render_order(mod_render *render);
int mod_render_channels(mod_render *render);
