// The frame clock on the library's real timer, driven by the piece's own timer thread: ticks bank
// up to three while away, come 60 times a second by the library's own clock, and the process
// sleeps between them.
#include "app/frame_clock.h"
#include "platform/library_threads.h"
#include "tests/platform/semaphore_count.h"

#include <allegro.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <sys/resource.h>
#include <thread>

// The frame clock keeps its semaphore to itself. This test is linked with the semaphore's
// creation and release wrapped (ld's --wrap, on their C++ names), so that the clock's calls come
// here first: the creation hands the semaphore over, the releases count the ticks.
counting_semaphore *real_create_semaphore(int, int) asm("__real__Z16create_semaphoreii");
bool real_release_semaphore(counting_semaphore *) asm(
    "__real__Z17release_semaphoreP18counting_semaphore");
counting_semaphore *wrapped_create_semaphore(int, int) asm("__wrap__Z16create_semaphoreii");
bool wrapped_release_semaphore(counting_semaphore *) asm(
    "__wrap__Z17release_semaphoreP18counting_semaphore");

// Set on the main thread before the clock starts ticking.
static counting_semaphore *frame_semaphore;
// Raised on the library's timer thread, read by the tests. The accepted ticks are counted under a
// lock held across the release, so that a wait the release ended sees the tick counted.
static std::atomic<long> ticks_offered{0};
static std::mutex accepting;
static long accepted_count;

static long ticks_accepted()
{
    std::lock_guard<std::mutex> hold(accepting);
    return accepted_count;
}

counting_semaphore *wrapped_create_semaphore(int initial_count, int maximum_count)
{
    frame_semaphore = real_create_semaphore(initial_count, maximum_count);
    return frame_semaphore;
}

bool wrapped_release_semaphore(counting_semaphore *semaphore)
{
    ticks_offered++;
    std::lock_guard<std::mutex> hold(accepting);
    const bool accepted = real_release_semaphore(semaphore);
    accepted_count += accepted;
    return accepted;
}

static int frame_ticks_banked()
{
    return semaphore_count(frame_semaphore);
}

static void stay_away_for(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// Nothing takes a tick before this test, so whichever test runs first, the clock has banked
// what it could since it started.
TEST(FrameClock, BanksThreeTicksWhileAwayAndThenWaitsForTheNext)
{
    // Away for six ticks: three are banked, the rest are lost. A heavily loaded machine may
    // deliver the ticks late, so give it time to reach the cap rather than fail on that.
    stay_away_for(100);
    for (int tries = 0; tries < 20 && frame_ticks_banked() < 3; tries++)
        stay_away_for(50);
    EXPECT_EQ(frame_ticks_banked(), 3);
    long accepted_while_away = ticks_accepted();
    EXPECT_EQ(accepted_while_away, 3);

    // Staying away longer banks nothing more.
    stay_away_for(100);
    EXPECT_EQ(frame_ticks_banked(), 3);
    EXPECT_EQ(ticks_accepted(), accepted_while_away);

    // Three waits take the banked ticks; the fourth is served only by a tick that comes later.
    for (int i = 0; i < 3; i++)
        wait_for_frame();
    wait_for_frame();
    EXPECT_GT(ticks_accepted(), accepted_while_away);
}

// The frame ticks offered by the time a reference timer of the same library ticks: the library's
// timer thread calls each timer as often as its period fits into the time that passed, so the
// ratio holds however late a loaded machine runs that thread.
static std::atomic<int> reference_ticks{0};
static std::atomic<long> offered_at_reference_tick[64];

static void reference_tick()
{
    const int tick = reference_ticks++;
    if (tick < 64)
        offered_at_reference_tick[tick] = ticks_offered.load();
}
END_OF_STATIC_FUNCTION(reference_tick)

TEST(FrameClock, TicksSixtyTimesASecondByTheLibrarysClock)
{
    LOCK_FUNCTION(reference_tick);
    ASSERT_EQ(install_int_ex(reference_tick, BPS_TO_TIMER(10)), 0);
    while (reference_ticks < 32)
        stay_away_for(50);
    remove_int(reference_tick);
    // Thirty tenths of a second after the first: 180 ticks at 60 a second, 150 at 50, 210 at 70.
    const long offered = offered_at_reference_tick[31] - offered_at_reference_tick[1];
    EXPECT_GE(offered, 175);
    EXPECT_LE(offered, 185);
}

// Processor time and wake-ups of all the process's threads together, from the kernel's counts.
struct process_use {
    double cpu_seconds;
    long wake_ups;
};

static process_use use_so_far()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return {double(use.ru_utime.tv_sec + use.ru_stime.tv_sec) +
                double(use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6,
            use.ru_nvcsw};
}

// A second of frames taken as the main loop takes them: a thread that polled or spun would show
// as processor time near a second, or as a thousand wake-ups (the library's own threads look
// every millisecond). Sixty frames wake the timer thread and the main thread sixty times each;
// the background thread looks ten times.
TEST(FrameClock, SleepsBetweenTicks)
{
    const process_use before = use_so_far();
    for (int i = 0; i < 60; i++)
        wait_for_frame();
    const process_use after = use_so_far();
    EXPECT_LT(after.cpu_seconds - before.cpu_seconds, 0.25);
    EXPECT_LT(after.wake_ups - before.wake_ups, 250);
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    offer_quiet_library_threads();
    if (allegro_init() != 0 || install_timer() != 0) {
        std::printf("no display or timer for the frame clock test\n");
        return 1;
    }
    if (!start_frame_clock() || !frame_semaphore) {
        std::printf("the frame clock did not start\n");
        return 1;
    }
    return RUN_ALL_TESTS();
}
