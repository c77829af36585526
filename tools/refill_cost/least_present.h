// How a least program puts its canvas on the screen: the piece's own present, or the least way to
// have the X server enlarge it.
#pragma once

#include "app/present.h"

// Called once by the least program's start-up on the main thread, after the screen is set and
// the canvas made: false when this way cannot show it.
bool start_least_present(picture_place place);

// Called by its loop once a pass, on the main thread.
void least_present(BITMAP *canvas);

// Called after its loop.
void stop_least_present();
