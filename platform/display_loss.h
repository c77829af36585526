// What happens when the display goes away under the running piece.
#pragma once

// Called by start-up on the main thread once the library has opened the display. From then on,
// losing the display (the connection to the X server, or the window: destroyed by another
// program, or its server gone) ends the process at once, from whichever thread notices it: one
// line on standard error and status 1. The exit-time clean-ups do not run, since they would ask
// the lost display for things, or free what the other threads are still drawing into; the
// process's end closes the sound device and the files.
// On Windows no other program can destroy the window itself, only send it WM_DESTROY: the
// message goes no further, and the loop ends with that line and status 1 through the ordinary
// shut-down.
void end_on_display_loss();
