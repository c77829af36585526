// Placeholder until the module player lands.
#include "music/mod.h"
int install_mod(int) { return 0; }
mod_tune *load_mod(const char *) { return reinterpret_cast<mod_tune *>(1); }
void set_mod_volume(int) {}
void play_mod(mod_tune *, int) {}
