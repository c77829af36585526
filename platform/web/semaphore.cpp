// The counting semaphore in the browser, where the page has one thread: the library's timer
// callbacks run on it inside the wait, so a plain count serves, and the wait sleeps on the page's
// event loop (ASYNCIFY) until a callback has raised it.
#include "platform/semaphore.h"

// The library's web platform (allegro/platform/alweb.h), which the piece's link brings in; the
// platform layer itself builds without the library's headers.
extern "C" void web_wait_for_page(void);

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
    // Each turn returns to the page until it brings something, then takes it (keys, sound, the
    // timer callbacks that raise the count, the picture) on this stack.
    while (semaphore->count == 0)
        web_wait_for_page();
    semaphore->count--;
}
