// The library's timer thread and background thread, the piece's own: each sleeps until it has
// work, where the library's look every millisecond or keep their own relative sleeps.
#include "platform/library_threads.h"

#include <allegro.h>
#include <allegro/internal/aintern.h>
#include <allegro/platform/aintunix.h>
#include <xalleg.h>

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace
{

// The library's threads take no signals: the process's handlers run on the main thread.
void block_all_signals()
{
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
}

using clock_type = std::chrono::steady_clock;

// The timer thread. The library keeps the callbacks and their counters; _handle_timer_tick runs
// those that are due for the time handed to it and says how long until the next is. Time is
// handed over as the whole count of timer units since the start, so that rounding never drifts
// the 60 Hz tick, and the thread sleeps to the absolute time the next callback is due.
struct timer_thread {
    std::thread thread;
    std::mutex lock; // over running, for the sleep's wake-up at exit
    std::condition_variable stop;
    bool running = false;
};
timer_thread timer;

long long units_since(clock_type::time_point start, clock_type::time_point now)
{
    const long long ns = std::chrono::duration_cast<std::chrono::nanoseconds>(now - start).count();
    return ns / 1000000000LL * TIMERS_PER_SECOND +
           ns % 1000000000LL * TIMERS_PER_SECOND / 1000000000LL;
}

clock_type::time_point time_of_unit(clock_type::time_point start, long long units)
{
    // Rounded up, so that the callback is due when the thread wakes.
    const long long ns =
        units / TIMERS_PER_SECOND * 1000000000LL +
        (units % TIMERS_PER_SECOND * 1000000000LL + TIMERS_PER_SECOND - 1) / TIMERS_PER_SECOND;
    return start + std::chrono::nanoseconds(ns);
}

void run_timers()
{
    block_all_signals();
    const clock_type::time_point start = clock_type::now();
    long long handed = 0;
    std::unique_lock<std::mutex> hold(timer.lock);
    while (timer.running) {
        hold.unlock();
        const long long now_units = units_since(start, clock_type::now());
        const long delay = _handle_timer_tick(static_cast<int>(now_units - handed));
        handed = now_units;
        hold.lock();
        timer.stop.wait_until(hold, time_of_unit(start, handed + delay),
                              [] { return !timer.running; });
    }
}

int start_timer_thread()
{
    std::lock_guard<std::mutex> hold(timer.lock);
    timer.running = true;
    try {
        timer.thread = std::thread(run_timers);
    } catch (const std::system_error &) {
        timer.running = false;
        return -1;
    }
    return 0;
}

void stop_timer_thread()
{
    {
        std::lock_guard<std::mutex> hold(timer.lock);
        timer.running = false;
    }
    timer.stop.notify_all();
    if (timer.thread.joinable())
        timer.thread.join();
}

TIMER_DRIVER timer_driver_of_the_piece = {
    AL_ID('Z', 'I', 'B', 'T'),
    empty_string,
    empty_string,
    "Timers that sleep until due",
    start_timer_thread,
    stop_timer_thread,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
    _unix_rest,
};

// The background thread. The library registers its X input handler with it first, as its system
// starts, and a sound driver of its own registers its update later where one runs. The handler
// is called when the main thread has found events read off the display's connection (it looks
// after every frame it presents, without a round trip), and at least every tenth of a second
// for what comes while no frame is presented; the others every 10 ms, the library's pace. Not
// when the connection itself is readable: the answers to the main thread's own requests make it
// so, and the handler's round trip would answer each with another. The library's "interrupts"
// are a count under the same lock: while it is above zero no callback runs.
const int most_callbacks = 16;
const int quiet_look_ms = 100;
const int library_pace_ms = 10;

struct background_thread {
    std::thread thread;
    std::mutex lock; // over everything below
    std::condition_variable enabled;
    // Also read without the lock by the library's handler of fatal signals.
    std::atomic<int> disabled{0};
    bg_func callbacks[most_callbacks] = {};
    bool running = false;
    int wake = -1; // an eventfd: a write ends the thread's wait
};
background_thread background;

// Shared with the main thread, which wakes the background thread through it: the eventfd, set
// before the thread starts and closed after it ends.
std::atomic<int> wake_fd{-1};

void run_background()
{
    block_all_signals();
    auto next_pace = clock_type::now();
    for (;;) {
        int timeout_ms;
        bool others = false;
        {
            std::unique_lock<std::mutex> hold(background.lock);
            if (!background.running)
                return;
            background.enabled.wait(hold, [] { return background.disabled == 0; });
            for (int i = 0; i < most_callbacks; i++)
                if (background.callbacks[i]) {
                    background.callbacks[i](1);
                    others = others || i > 0;
                }
        }
        if (others) {
            next_pace += std::chrono::milliseconds(library_pace_ms);
            const auto now = clock_type::now();
            if (next_pace < now)
                next_pace = now;
            timeout_ms = static_cast<int>(
                std::chrono::ceil<std::chrono::milliseconds>(next_pace - now).count());
        } else {
            timeout_ms = quiet_look_ms;
        }
        pollfd watched = {background.wake, POLLIN, 0};
        if (poll(&watched, 1, timeout_ms) > 0 && (watched.revents & POLLIN)) {
            eventfd_t count;
            eventfd_read(background.wake, &count);
        }
    }
}

void wake_background()
{
    const int fd = wake_fd.load();
    if (fd >= 0)
        eventfd_write(fd, 1);
}

int start_background()
{
    std::lock_guard<std::mutex> hold(background.lock);
    for (bg_func &callback : background.callbacks)
        callback = nullptr;
    background.disabled = 0;
    background.wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (background.wake < 0)
        return -1;
    background.running = true;
    try {
        background.thread = std::thread(run_background);
    } catch (const std::system_error &) {
        background.running = false;
        close(background.wake);
        background.wake = -1;
        return -1;
    }
    wake_fd = background.wake;
    return 0;
}

void stop_background()
{
    // The library's exit run from a callback (the input handler ending the process) leaves the
    // thread to end with the process.
    if (background.thread.get_id() == std::this_thread::get_id()) {
        background.running = false;
        background.thread.detach();
        return;
    }
    {
        std::lock_guard<std::mutex> hold(background.lock);
        background.running = false;
    }
    wake_background();
    if (background.thread.joinable())
        background.thread.join();
    wake_fd = -1;
    close(background.wake);
    background.wake = -1;
}

int register_callback(bg_func callback)
{
    std::lock_guard<std::mutex> hold(background.lock);
    for (int i = 0; i < most_callbacks; i++)
        if (!background.callbacks[i]) {
            background.callbacks[i] = callback;
            wake_background();
            return 0;
        }
    return -1;
}

int unregister_callback(bg_func callback)
{
    // The input handler may end the process from the background thread itself (the window
    // closed), and the library's exit then unregisters from there, with the lock held.
    std::unique_lock<std::mutex> hold(background.lock, std::defer_lock);
    if (background.thread.get_id() != std::this_thread::get_id())
        hold.lock();
    for (int i = 0; i < most_callbacks; i++)
        if (background.callbacks[i] == callback) {
            background.callbacks[i] = nullptr;
            if (i == 0)
                return 0;
        }
    return -1;
}

void enable_callbacks()
{
    std::lock_guard<std::mutex> hold(background.lock);
    if (--background.disabled == 0)
        background.enabled.notify_all();
}

void disable_callbacks()
{
    std::lock_guard<std::mutex> hold(background.lock);
    background.disabled++;
}

int callbacks_disabled()
{
    return background.disabled.load() > 0;
}

} // namespace

void offer_quiet_library_threads()
{
    // The X system takes its timer driver from the first entry of this list, and its background
    // manager is this object, which it starts itself.
    _xwin_timer_driver_list[0].id = timer_driver_of_the_piece.id;
    _xwin_timer_driver_list[0].driver = &timer_driver_of_the_piece;
    _bg_man_pthreads.multi_threaded = TRUE;
    _bg_man_pthreads.init = start_background;
    _bg_man_pthreads.exit = stop_background;
    _bg_man_pthreads.register_func = register_callback;
    _bg_man_pthreads.unregister_func = unregister_callback;
    _bg_man_pthreads.enable_interrupts = enable_callbacks;
    _bg_man_pthreads.disable_interrupts = disable_callbacks;
    _bg_man_pthreads.interrupts_disabled = callbacks_disabled;
}

void wake_for_queued_events()
{
    if (!_xwin.display || wake_fd.load() < 0)
        return;
    XLOCK();
    const int queued = XEventsQueued(_xwin.display, QueuedAfterReading);
    XUNLOCK();
    if (queued > 0)
        wake_background();
}
