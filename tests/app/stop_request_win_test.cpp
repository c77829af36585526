// The console's Ctrl+C on Windows asks the loop to end, with the status Linux gives SIGINT.
#include "platform/stop_request.h"

#include <allegro.h>
#include <winalleg.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

TEST(StopRequest, CtrlCEndsTheRunWithTheStatusOfSigint)
{
    ASSERT_EQ(install_allegro(SYSTEM_NONE, &errno, atexit), 0);
    // Started with its output in pipes, as under a test runner, the program shares a console
    // that takes no events; a console of its own does.
    FreeConsole();
    ASSERT_TRUE(AllocConsole());
    catch_stop_requests();
    EXPECT_FALSE(stop_requested());
    EXPECT_EQ(stop_status(), 0);

    ASSERT_TRUE(GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0));
    // The system runs the handler on a thread of its own, some time after the event is raised.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!stop_requested() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(stop_requested());
    EXPECT_EQ(stop_status(), 130);
}
