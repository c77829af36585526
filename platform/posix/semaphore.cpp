// The counting semaphore, built on a mutex and a condition variable so that a release at the
// maximum can be refused atomically (POSIX semaphores have no maximum).
#include "platform/semaphore.h"

#include "platform/posix/semaphore_state.h"

#include <new>

counting_semaphore *create_semaphore(int initial_count, int maximum_count)
{
    if (maximum_count < 1 || initial_count < 0 || initial_count > maximum_count)
        return nullptr;
    counting_semaphore *semaphore = new (std::nothrow) counting_semaphore;
    if (!semaphore)
        return nullptr;
    semaphore->count = initial_count;
    semaphore->maximum = maximum_count;
    return semaphore;
}

bool release_semaphore(counting_semaphore *semaphore)
{
    {
        std::lock_guard<std::mutex> hold(semaphore->lock);
        if (semaphore->count >= semaphore->maximum)
            return false;
        semaphore->count++;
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
