// On Windows the piece keeps its 640x480 mode, which fills whichever monitor shows it.
#include "app/monitor.h"

bool find_primary_monitor(monitor_area &)
{
    return false;
}
