// No server that enlarges the picture: Windows scales the 640x480 mode on its own, and the
// browser scales the canvas on the GPU, so the present there is the one on the processor.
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
