// The counting semaphore in the browser, where the page has one thread: the library's timer
// callbacks run on it between the program's steps, so a plain count serves, and the wait sleeps
// on the page's event loop (ASYNCIFY) until a callback has raised it.
#include "platform/semaphore.h"

#include <emscripten.h>

#include <new>

struct counting_semaphore {
    int count;
    int maximum;
};

counting_semaphore *create_semaphore(int initial_count, int maximum_count)
{
    if (maximum_count < 1 || initial_count < 0 || initial_count > maximum_count)
        return nullptr;
    return new (std::nothrow) counting_semaphore{initial_count, maximum_count};
}

bool release_semaphore(counting_semaphore *semaphore)
{
    if (semaphore->count >= semaphore->maximum)
        return false;
    semaphore->count++;
    return true;
}

void wait_semaphore(counting_semaphore *semaphore)
{
    // Each sleep returns to the page, which runs its timers, draws and plays in the meantime;
    // browsers wake it after about 4 ms.
    while (semaphore->count == 0)
        emscripten_sleep(1);
    semaphore->count--;
}
