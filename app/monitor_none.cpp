// Where there is no X server to ask (Windows keeps its mode, the browser has its one canvas),
// no monitors are reported.
#include "app/monitor.h"

bool find_primary_monitor(monitor_area &)
{
    return false;
}
