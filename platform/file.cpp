// Reads whole files with POSIX calls, so that a pipe in a file's place cannot hold up start-up.
#include "platform/file.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

// Opens path for reading when it is a regular file of at most max_bytes: the descriptor, with
// the file's size in size; otherwise -1, with why in reason.
static int open_plain_file(const char *path, std::size_t max_bytes, std::size_t &size,
                           std::string &reason)
{
    // Not blocking on open, so a pipe or device in the file's place is refused, not waited on.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        reason = error == ENOENT || error == ENOTDIR
                     ? std::string("missing")
                     : "unreadable: " + std::string(strerror(error));
        return -1;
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
    return -1;
}

bool read_whole_file(const char *path, std::size_t max_bytes, std::vector<unsigned char> &bytes)
{
    bytes.clear();
    if (!path)
        return false;
    std::size_t size = 0;
    std::string reason;
    int fd = open_plain_file(path, max_bytes, size, reason);
    if (fd < 0)
        return false;
    bool ok = true;
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc &) {
        ok = false;
    }
    if (ok) {
        std::size_t got = 0;
        while (got < bytes.size()) {
            ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        // A file that changes size under us is not the file that was measured.
        unsigned char more;
        ok = got == bytes.size() && read(fd, &more, 1) == 0;
    }
    close(fd);
    if (!ok)
        bytes.clear();
    return ok;
}

std::string why_file_is_refused(const char *path, std::size_t max_bytes)
{
    if (!path)
        return "missing";
    std::size_t size = 0;
    std::string reason;
    int fd = open_plain_file(path, max_bytes, size, reason);
    if (fd >= 0)
        close(fd);
    return reason;
}
