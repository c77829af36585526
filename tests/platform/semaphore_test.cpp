// The counting semaphore: its maximum, its blocking wait, and its count under concurrent releases.
#include "tests/platform/semaphore_count.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

// Filling the semaphore to its maximum and taking one count back shows that a refused release
// changes nothing: the count goes 3, 3, 2, 3, and the next release is refused again.
TEST(Semaphore, RefusesReleasesPastTheMaximumAndCountsBackDown)
{
    counting_semaphore *semaphore = create_semaphore(0, 3);
    ASSERT_NE(semaphore, nullptr);
    for (int i = 0; i < 3; i++)
        EXPECT_TRUE(release_semaphore(semaphore));
    EXPECT_FALSE(release_semaphore(semaphore));
    EXPECT_EQ(semaphore_count(semaphore), 3);

    wait_semaphore(semaphore);
    EXPECT_EQ(semaphore_count(semaphore), 2);
    EXPECT_TRUE(release_semaphore(semaphore));
    EXPECT_FALSE(release_semaphore(semaphore));
}

TEST(Semaphore, RejectsImpossibleCounts)
{
    // In turn: a start above the maximum, a negative start, and a maximum of zero; each must give
    // null.
    EXPECT_EQ(create_semaphore(4, 3), nullptr);
    EXPECT_EQ(create_semaphore(-1, 3), nullptr);
    EXPECT_EQ(create_semaphore(0, 0), nullptr);
}

TEST(Semaphore, WaitBlocksUntilAnotherThreadReleases)
{
    counting_semaphore *semaphore = create_semaphore(0, 3);
    std::atomic<bool> woke{false};
    std::thread waiter([&] {
        wait_semaphore(semaphore);
        woke = true;
    });
    // The waiter cannot pass without a count; a sleep only gives it the chance to go wrong.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(woke);
    EXPECT_TRUE(release_semaphore(semaphore));
    // Joining first makes sure the store to woke has happened before it is read.
    waiter.join();
    EXPECT_TRUE(woke);
    // The wait used up the single release, so 0 + 1 - 1 leaves nothing.
    EXPECT_EQ(semaphore_count(semaphore), 0);
}

TEST(Semaphore, CountNeverExceedsTheMaximumUnderABurstOfReleases)
{
    counting_semaphore *semaphore = create_semaphore(0, 3);
    std::atomic<int> accepted{0};
    std::atomic<int> taken{0};
    std::atomic<bool> releasing{true};
    std::atomic<int> highest{0};

    std::thread taker([&] {
        while (releasing || semaphore_count(semaphore) > 0) {
            // This is the only thread that waits, so a count seen above zero cannot be taken by
            // another and the wait returns at once. Waiting without this look could block for ever
            // after the last release.
            if (semaphore_count(semaphore) > 0) {
                wait_semaphore(semaphore);
                taken++;
            }
        }
    });
    std::vector<std::thread> releasers;
    for (int t = 0; t < 4; t++) {
        releasers.emplace_back([&] {
            for (int i = 0; i < 20000; i++) {
                if (release_semaphore(semaphore))
                    accepted++;
                int now = semaphore_count(semaphore);
                int seen = highest;
                // A failed exchange reloads seen, so the loop ends once highest is at least now,
                // and a lower reading never overwrites a higher one.
                while (now > seen && !highest.compare_exchange_weak(seen, now)) {
                }
            }
        });
    }
    for (std::thread &r : releasers)
        r.join();
    // Cleared only after the releasers are joined: the taker then sees a final count and drains
    // what is left before it ends.
    releasing = false;
    taker.join();

    EXPECT_LE(highest, 3);
    // Of the 80,000 attempts, those refused at the maximum count in neither total.
    EXPECT_EQ(accepted, taken);
    EXPECT_EQ(semaphore_count(semaphore), 0);
}
