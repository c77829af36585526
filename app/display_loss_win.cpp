// Losing the display on Windows.
#include "app/display_loss.h"

void end_on_display_loss() {}
