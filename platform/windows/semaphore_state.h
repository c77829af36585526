// What the counting semaphore holds on Windows, apart from its header so that the tests can ask
// the kernel for the count.
#pragma once

#include <windows.h>

struct counting_semaphore {
    HANDLE handle;
};
