// The least player's present: the piece's own, whichever way it enlarges.
#include "tools/refill_cost/least_present.h"

// Touched by the main thread alone.
static presenter presenting;

bool start_least_present(picture_place place)
{
    return start_presenting(presenting, screen, place);
}

void least_present(BITMAP *canvas)
{
    present_canvas(canvas, screen, presenting);
}

void stop_least_present()
{
    stop_presenting(presenting);
}
