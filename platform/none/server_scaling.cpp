// No server that enlarges the picture: on Windows and in the browser the piece enlarges it on the
// processor into a screen of the monitor's or the canvas's own size (the page's canvas has one
// pixel for each device pixel).
#include "platform/server_scaling.h"

server_scaling *start_server_scaling(BITMAP *, BITMAP *, int, int, int, int, int,
                                     std::string &reason)
{
    reason.clear();
    return nullptr;
}

void present_through_server(server_scaling *, BITMAP *) {}

void stop_server_scaling(server_scaling *) {}

server_upload server_scaling_upload(const server_scaling *)
{
    return {0, 0, false};
}
