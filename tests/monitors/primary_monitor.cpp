// Prints where the piece would put its picture on the display in DISPLAY: "WxH+X+Y" of the
// primary monitor, or "none".
#include "app/monitor.h"

#include <cstdio>

int main()
{
    monitor_area area;
    if (!find_primary_monitor(area))
        return std::puts("none"), 0;
    std::printf("%dx%d+%d+%d\n", area.width, area.height, area.x, area.y);
    return 0;
}
