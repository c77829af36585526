// The frame clock on the library's real timer: ticks bank up to three while away.
#include "app/frame_clock.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

static void stay_away_for(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

TEST(FrameClock, BanksThreeTicksWhileAwayAndThenWaitsForTheNext)
{
    ASSERT_TRUE(start_frame_clock());

    // Away for six ticks: three are banked, the rest are lost. A heavily loaded machine may
    // deliver the ticks late, so give it time to reach the cap rather than fail on that.
    stay_away_for(100);
    for (int tries = 0; tries < 20 && frame_ticks_banked() < 3; tries++)
        stay_away_for(50);
    EXPECT_EQ(frame_ticks_banked(), 3);
    long accepted_while_away = frame_ticks_accepted();
    EXPECT_EQ(accepted_while_away, 3);

    // Staying away longer banks nothing more.
    stay_away_for(100);
    EXPECT_EQ(frame_ticks_banked(), 3);
    EXPECT_EQ(frame_ticks_accepted(), accepted_while_away);

    // Three waits take the banked ticks; the fourth is served only by a tick that comes later.
    for (int i = 0; i < 3; i++)
        wait_for_frame();
    wait_for_frame();
    EXPECT_GT(frame_ticks_accepted(), accepted_while_away);
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    if (allegro_init() != 0 || install_timer() != 0) {
        std::printf("no display or timer for the frame clock test\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
