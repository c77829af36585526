// What the piece's window does as Windows programs do, where the library's window procedure does
// otherwise: Alt+F4 closes it, and the pointer stays off the picture while it is full screen.
#pragma once

#include <cstdint>

// Called by the window's message hook (display_loss.cpp) on the library's window thread, for
// every message before the library handles it: true when the message is answered here, with
// *result its answer, and the library never sees it. The window's handle and the message's
// parameters are named here without windows.h, which must follow the library's own headers.
bool answer_as_windows_does(void *window, unsigned int message, std::uintptr_t wparam,
                            std::intptr_t lparam, int *result);

// Called on the main thread once the window is laid over the monitor, so that a pointer resting
// there is hidden as one moved onto it is.
void answer_resting_pointer();
