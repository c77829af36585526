// The tests' look at a counting semaphore from outside, which the program itself never needs.
#pragma once

#include "platform/semaphore.h"

// Called by tests from any thread: the count at this moment, read without changing it.
int semaphore_count(counting_semaphore *semaphore);
