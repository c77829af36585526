// A counting semaphore with a maximum count, released from the library's timer thread.
#pragma once

struct counting_semaphore;

// Called once by the main thread before any other thread can see the semaphore.
// Returns null when the operating system refuses the resources.
counting_semaphore *create_semaphore(int initial_count, int maximum_count);

// Called from any thread, including the library's timer thread: raises the count by one.
// Returns false, changing nothing, when the count already stands at its maximum.
// Never blocks for longer than another thread's release or take.
bool release_semaphore(counting_semaphore *semaphore);

// Called from any thread (the main loop, once per pass): sleeps without a time-out until the
// count is positive, then lowers it by one.
void wait_semaphore(counting_semaphore *semaphore);
