// The counting semaphore on Windows: a kernel semaphore, which refuses a release at its maximum
// by itself.
#include "platform/semaphore.h"

#include "platform/windows/semaphore_state.h"

#include <new>

counting_semaphore *create_semaphore(int initial_count, int maximum_count)
{
    if (maximum_count < 1 || initial_count < 0 || initial_count > maximum_count)
        return nullptr;
    counting_semaphore *semaphore = new (std::nothrow) counting_semaphore;
    if (!semaphore)
        return nullptr;
    semaphore->handle = CreateSemaphoreA(NULL, initial_count, maximum_count, NULL);
    if (!semaphore->handle) {
        delete semaphore;
        return nullptr;
    }
    return semaphore;
}

bool release_semaphore(counting_semaphore *semaphore)
{
    // Fails with ERROR_TOO_MANY_POSTS, changing nothing, when the count is at its maximum.
    return ReleaseSemaphore(semaphore->handle, 1, NULL) != 0;
}

void wait_semaphore(counting_semaphore *semaphore)
{
    WaitForSingleObject(semaphore->handle, INFINITE);
}
