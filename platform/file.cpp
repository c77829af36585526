// Reads whole files with POSIX calls, so that a pipe in a file's place cannot hold up start-up.
#include "platform/file.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

bool read_whole_file(const char *path, std::size_t max_bytes, std::vector<unsigned char> &bytes)
{
    bytes.clear();
    if (!path)
        return false;
    // Not blocking on open, so a pipe or device in the file's place is refused, not waited on.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat status;
    bool ok = fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size >= 0 &&
              static_cast<std::uint64_t>(status.st_size) <= max_bytes;
    if (ok) {
        try {
            bytes.resize(static_cast<std::size_t>(status.st_size));
        } catch (const std::bad_alloc &) {
            ok = false;
        }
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
