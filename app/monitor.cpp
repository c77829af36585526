// The primary monitor's place on the X screen; until monitors are asked for, the whole screen.
#include "app/monitor.h"

bool find_primary_monitor(monitor_area &)
{
    return false;
}
