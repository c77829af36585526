// The count of the mutex-and-condition semaphore, read under its lock.
#include "tests/platform/semaphore_count.h"

#include "platform/posix/semaphore_state.h"

int semaphore_count(counting_semaphore *semaphore)
{
    std::lock_guard<std::mutex> hold(semaphore->lock);
    return semaphore->count;
}
