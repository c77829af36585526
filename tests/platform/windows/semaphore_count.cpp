// The count of a Windows kernel semaphore, which Win32 does not tell: asked of the native layer,
// whose NtQuerySemaphore answers in one step (Windows and Wine alike).
#include "tests/platform/semaphore_count.h"

#include "platform/windows/semaphore_state.h"

namespace
{

// The native layer's basic information on a semaphore (information class 0).
struct semaphore_basic_information {
    LONG current_count;
    LONG maximum_count;
};

using query_semaphore_function = LONG(WINAPI *)(HANDLE, int, void *, ULONG, ULONG *);

query_semaphore_function query_semaphore()
{
    static const query_semaphore_function query =
        reinterpret_cast<query_semaphore_function>(reinterpret_cast<void *>(
            GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySemaphore")));
    return query;
}

} // namespace

int semaphore_count(counting_semaphore *semaphore)
{
    semaphore_basic_information information{-1, -1};
    query_semaphore_function query = query_semaphore();
    if (!query || query(semaphore->handle, 0, &information, sizeof information, nullptr) < 0)
        return -1;
    return information.current_count;
}
