// The counting semaphore, built on a mutex and a condition variable so that a release at the
// maximum can be refused atomically (POSIX semaphores have no maximum).
#include "platform/semaphore.h"

#include <condition_variable>
#include <mutex>
#include <new>

struct counting_semaphore {
    std::mutex lock;
    std::condition_variable positive;
    int count;
    int maximum;
    long releases;
};

counting_semaphore *create_semaphore(int initial_count, int maximum_count)
{
    if (maximum_count < 1 || initial_count < 0 || initial_count > maximum_count)
        return nullptr;
    counting_semaphore *semaphore = new (std::nothrow) counting_semaphore;
    if (!semaphore)
        return nullptr;
    semaphore->count = initial_count;
    semaphore->maximum = maximum_count;
    semaphore->releases = 0;
    return semaphore;
}

bool release_semaphore(counting_semaphore *semaphore)
{
    {
        std::lock_guard<std::mutex> hold(semaphore->lock);
        if (semaphore->count >= semaphore->maximum)
            return false;
        semaphore->count++;
        semaphore->releases++;
    }
    // Notifying after unlocking spares the woken thread a trip back to sleep on the mutex.
    semaphore->positive.notify_one();
    return true;
}

void wait_semaphore(counting_semaphore *semaphore)
{
    std::unique_lock<std::mutex> hold(semaphore->lock);
    semaphore->positive.wait(hold, [semaphore] { return semaphore->count > 0; });
    semaphore->count--;
}

int semaphore_count(counting_semaphore *semaphore)
{
    std::lock_guard<std::mutex> hold(semaphore->lock);
    return semaphore->count;
}

long semaphore_releases(counting_semaphore *semaphore)
{
    std::lock_guard<std::mutex> hold(semaphore->lock);
    return semaphore->releases;
}
