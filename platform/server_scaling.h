// Enlarging the picture on the display's server: the canvas sent once a frame at its own size and
// scaled onto the window there, where the platform's display can do that.
#pragma once

#include <allegro.h>

#include <string>

// What the server keeps for the picture (an image of the canvas's size, a copy of it on the
// server, the window's picture) and where it goes. Opaque: only the platform's variant sees in.
struct server_scaling;

// Called by start_presenting on the main thread. When target is the library's screen on a display
// whose server can enlarge pictures, and the library draws that screen in the window's own pixel
// format: a new server_scaling that shows the width x height canvas `scale` times enlarged with
// its top-left corner at x, y of the window, each 16-bit canvas colour c sent as the target-depth
// pixel at row c / 256, column c % 256 of colours (which the caller keeps for as long as this
// lives). Otherwise null, with the reason for the line start-up prints, or with reason empty
// where there was nothing to try (a memory bitmap, a platform whose present has no server).
server_scaling *start_server_scaling(BITMAP *target, BITMAP *colours, int width, int height, int x,
                                     int y, int scale, std::string &reason);

// Called by present_canvas once a pass, on the main thread: waits until the server has finished
// the frame before the last, so that a slow server is never more than one frame behind the one
// sent, then sends the 16-bit canvas to be enlarged (converted to the window's pixels first where
// the server cannot convert it as the library does).
void present_through_server(server_scaling *scaling, BITMAP *canvas);

// What a frame sends: the canvas's pixels bits_per_pixel wide, image_bytes of them, through
// shared memory or in the request. Asked by tests and benchmarks, on the main thread.
struct server_upload {
    int bits_per_pixel;
    long image_bytes;
    bool shared;
};
server_upload server_scaling_upload(const server_scaling *scaling);

// Called by stop_presenting on the main thread: waits for the last frame, then frees what the
// server and the program kept. Null is allowed and does nothing.
void stop_server_scaling(server_scaling *scaling);
