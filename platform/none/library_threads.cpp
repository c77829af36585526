// The library's threads as the library has them, where it does not poll (Windows, the browser).
#include "platform/library_threads.h"

void offer_quiet_library_threads() {}

void wake_for_queued_events() {}
