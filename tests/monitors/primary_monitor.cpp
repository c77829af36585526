// Prints the monitor of the display in DISPLAY that the piece puts its picture on: "WxH+X+Y",
// or "none" when the display reports none.
#include "platform/monitor.h"

#include <cstdio>

int main()
{
    monitor_area area;
    if (!find_primary_monitor(area))
        return std::puts("none"), 0;
    std::printf("%dx%d+%d+%d\n", area.width, area.height, area.x, area.y);
    return 0;
}
