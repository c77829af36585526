// The standard streams on POSIX: the null device in place of a closed one, and writes that ask
// the stream for room first.
#include "platform/standard_streams.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

// How long a write waits for a full pipe or terminal to take the text.
static const int room_wait_ms = 100;

void open_standard_streams()
{
    for (int stream = 0; stream <= 2; ++stream) {
        // open takes the lowest free number, and the lower streams are open by now: this one.
        if (fcntl(stream, F_GETFD) == -1 && errno == EBADF)
            open("/dev/null", O_RDWR);
    }
}

// One write, with SIGPIPE held back on this thread: a reader that left between the poll and the
// write must not end the process. The signal that write leaves pending is taken here.
static ssize_t write_without_sigpipe(int stream, const char *text, std::size_t size)
{
    sigset_t pipe_signal, old_mask;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, &old_mask);
    ssize_t written = write(stream, text, size);
    if (written < 0 && errno == EPIPE) {
        const timespec no_wait = {};
        sigtimedwait(&pipe_signal, nullptr, &no_wait);
    }
    pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
    return written;
}

void write_standard_stream(int stream, const char *text, std::size_t size)
{
    // The stream stays blocking (its open file description is shared with the parent, which
    // may not expect otherwise); a poll first says whether a write of at most PIPE_BUF bytes
    // would find room.
    while (size > 0) {
        pollfd ready = {stream, POLLOUT, 0};
        int polled = poll(&ready, 1, room_wait_ms);
        if (polled < 0 && errno == EINTR)
            continue;
        if (polled != 1 || (ready.revents & (POLLERR | POLLHUP | POLLNVAL)) ||
            !(ready.revents & POLLOUT))
            return;
        ssize_t written =
            write_without_sigpipe(stream, text, std::min<std::size_t>(size, PIPE_BUF));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return;
        text += written;
        size -= static_cast<std::size_t>(written);
    }
}
