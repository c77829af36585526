// How the window's hook asks the loop to end when another program sent the window WM_DESTROY.
#pragma once

// Called by the window's message hook (display_loss.cpp) on the library's window thread: the
// loop ends at its next test and stop_status gives 1.
void stop_for_lost_window();
