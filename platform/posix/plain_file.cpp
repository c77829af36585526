// Opening and reading plain files with POSIX calls, so that a pipe or a device in a file's place
// cannot hold up start-up.
#include "platform/plain_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

plain_file open_plain_file(const char *path, std::size_t max_bytes, std::size_t &size,
                           std::string &reason)
{
    // Not blocking on open, so a pipe or device in the file's place is refused, not waited on.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        reason = error == ENOENT || error == ENOTDIR
                     ? std::string("missing")
                     : "unreadable: " + std::string(strerror(error));
        return no_plain_file;
    }
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || status.st_size < 0) {
        reason = "not a regular file";
    } else if (static_cast<std::uint64_t>(status.st_size) > max_bytes) {
        reason = "too big (" + std::to_string(status.st_size) + " bytes, at most " +
                 std::to_string(max_bytes) + ")";
    } else {
        size = static_cast<std::size_t>(status.st_size);
        return fd;
    }
    close(fd);
    return no_plain_file;
}

long long read_plain_file(plain_file file, unsigned char *buffer, std::size_t count)
{
    for (;;) {
        ssize_t n = read(static_cast<int>(file), buffer, count);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

void close_plain_file(plain_file file)
{
    close(static_cast<int>(file));
}
