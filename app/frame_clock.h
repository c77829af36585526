// The frame clock that paces the main loop at 60 passes a second.
#pragma once

// Called once by start-up on the main thread, after the library timer is installed: creates the
// frame semaphore (no ticks banked, at most three) and installs the 60 Hz tick on the library's
// timer thread. Returns false when either cannot be done, since no frame would ever come.
bool start_frame_clock();

// Called by the main loop on the main thread at the top of every pass: sleeps until a tick is
// banked and takes it.
void wait_for_frame();
