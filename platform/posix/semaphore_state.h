// What the counting semaphore holds on Linux and in the browser's threads, apart from its header
// so that the tests can read the count without a query in the product.
#pragma once

#include <condition_variable>
#include <mutex>

struct counting_semaphore {
    std::mutex lock;
    std::condition_variable positive;
    int count;
    int maximum;
};
