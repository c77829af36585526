// The library's own threads made to sleep until they have work: its timer thread and the
// background thread that reads the display's events.
#pragma once

// Called once by start-up on the main thread, before allegro_init. On X: the library's timer
// thread sleeps until its next callback is due, to an absolute time, and its background thread
// wakes when the display has events for it, in place of its poll every millisecond (a tenth of a
// second at the most between two looks, and every 10 ms while a library sound driver of its own
// also runs there). Elsewhere it does nothing.
void offer_quiet_library_threads();

// Called by the present on the main thread after each frame, outside the library's X lock: events
// that the main thread's own waits for the server read off the connection are not seen by the
// background thread's wait, so it is woken for them. Cheap: nothing is sent to the server.
// Elsewhere it does nothing.
void wake_for_queued_events();
