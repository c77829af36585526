// The counting semaphore on Windows: a kernel semaphore, which refuses a release at its maximum
// by itself, and a shadow count for the test-facing queries, which Win32 cannot answer.
#include "platform/semaphore.h"

#include <windows.h>

#include <atomic>
#include <new>

struct counting_semaphore {
    HANDLE handle;
    // Lowered before a wait and raised after a release, so it never stands above the kernel's
    // count; it equals it whenever no release or wait is under way.
    std::atomic<int> shadow_count;
    std::atomic<long> releases;
};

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
    semaphore->shadow_count = initial_count;
    semaphore->releases = 0;
    return semaphore;
}

bool release_semaphore(counting_semaphore *semaphore)
{
    // Fails with ERROR_TOO_MANY_POSTS, changing nothing, when the count is at its maximum.
    if (!ReleaseSemaphore(semaphore->handle, 1, NULL))
        return false;
    semaphore->shadow_count++;
    semaphore->releases++;
    return true;
}

void wait_semaphore(counting_semaphore *semaphore)
{
    semaphore->shadow_count--;
    WaitForSingleObject(semaphore->handle, INFINITE);
}

int semaphore_count(counting_semaphore *semaphore)
{
    int count = semaphore->shadow_count;
    return count > 0 ? count : 0;
}

long semaphore_releases(counting_semaphore *semaphore)
{
    return semaphore->releases;
}
