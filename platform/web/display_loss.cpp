// Losing the display where there is no X server and no window of the piece's own to lose (the
// browser's page holds the picture): nothing to watch for.
#include "platform/display_loss.h"

void end_on_display_loss() {}
