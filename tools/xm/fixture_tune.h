// The stand-in tune: a small module of known shape for tests to play and to mutate.
#pragma once

#include "tools/xm/xm_writer.h"

// Called on any one thread: a pleasant 4-channel tune of 5.76 s, orders 0, 1, 2 with restart
// position 1, so that a looping player repeats orders 1 and 2 after the intro. Every call
// builds the same module.
xm_module fixture_tune();
