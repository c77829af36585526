// Requests the X server may refuse without the piece losing its display: display code marks a
// stretch of its requests on one connection and learns afterwards whether any was refused.
#pragma once

#include <X11/Xlib.h>
#include <string>

// Called by the X display code on the main thread before requests that the server may refuse
// (a window it cannot make, a property it will not take). Waits for the server to answer what
// was asked before, so that an earlier refusal still ends the piece as a lost display. Within
// the stretch, a refusal of a request on this connection is noted instead of ending the piece.
// One stretch at a time.
void begin_refusable(Display *display);

// Called after those requests, on the same thread: waits for the server's answers and ends the
// stretch. True when none was refused; false with the server's words for the first refusal.
bool end_refusable(Display *display, std::string &refusal);

// Called once by the desktop's follower on its own connection, which asks only about things that
// may go away at any time (the piece's window as the process ends): no refusal on it ever ends
// the piece. The follower looks at each answer's status instead.
void refuse_quietly(Display *display);
