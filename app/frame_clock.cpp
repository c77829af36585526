// The frame clock: a library timer callback that releases a counting semaphore 60 times a second.
#include "app/frame_clock.h"

#include "app/piece.h"
#include "platform/semaphore.h"

#include <allegro.h>

enum { MAXIMUM_BANKED_TICKS = 3 };

// Shared with the library's timer thread: written once before the tick is installed, then only
// read.
static counting_semaphore *frame_semaphore;

// Runs on the library's timer thread; a release at the maximum is refused and the tick is lost.
static void frame_tick()
{
    release_semaphore(frame_semaphore);
}
END_OF_STATIC_FUNCTION(frame_tick)

bool start_frame_clock()
{
    frame_semaphore = create_semaphore(0, MAXIMUM_BANKED_TICKS);
    if (!frame_semaphore)
        return false;
    LOCK_FUNCTION(frame_tick);
    LOCK_VARIABLE(frame_semaphore);
    return install_int_ex(frame_tick, BPS_TO_TIMER(FRAMES_PER_SECOND)) == 0;
}

void wait_for_frame()
{
    wait_semaphore(frame_semaphore);
}
