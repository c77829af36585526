// The present through the X server never runs more than one frame ahead of the server: while
// another client holds the server grabbed, so that it answers nothing of the piece's, two frames
// go out and the third waits; once the grab ends, the frames go on.
#include <gtest/gtest.h>

#include "app/present.h"

// After GoogleTest's headers: Xlib's macros (None, Bool) would break them.
#include <allegro.h>
#include <xalleg.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

TEST(FramesInFlight, AServerThatAnswersNothingHoldsThePresentAfterTwoFrames)
{
    ASSERT_EQ(install_allegro(SYSTEM_AUTODETECT, &errno, atexit), 0);
    set_color_depth(desktop_color_depth());
    ASSERT_EQ(set_gfx_mode(GFX_XWINDOWS, SCREEN_WIDTH, SCREEN_HEIGHT, 0, 0), 0) << allegro_error;
    BITMAP *canvas = create_bitmap_ex(16, CANVAS_WIDTH, CANVAS_HEIGHT);
    clear_to_color(canvas, 0x1234);
    presenter presenting{};
    ASSERT_TRUE(
        start_presenting(presenting, screen, place_picture(0, 0, SCREEN_WIDTH, SCREEN_HEIGHT)));
    ASSERT_NE(presenting.server, nullptr);
    // Shared memory makes a frame's requests small: without the wait, frames would pile up in
    // the connection by the hundred before it filled.
    ASSERT_TRUE(server_scaling_upload(presenting.server).shared);

    // The library's background thread would wait for the grabbed server's answer to its own
    // round trip with its X lock held, and hold the present up there at any frame: its input
    // handler is set to do nothing for the test.
    _xwin_input_handler = [] {};

    Display *other = XOpenDisplay(nullptr);
    ASSERT_NE(other, nullptr);
    XGrabServer(other);
    XSync(other, False);

    std::atomic<int> presented{0};
    std::atomic<bool> go_on{true};
    std::thread presenting_thread([&] {
        while (go_on.load()) {
            present_canvas(canvas, screen, presenting);
            presented++;
        }
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(presented.load(), 2) << "frames sent to a server that answered none";

    XUngrabServer(other);
    XSync(other, False);
    while (presented.load() < 10)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    go_on = false;
    presenting_thread.join();
    XCloseDisplay(other);
    stop_presenting(presenting);
    destroy_bitmap(canvas);
}
