// Loading the checked bytes on Linux: they go into an anonymous, sealed memory file, and the
// library opens that file by its /proc/self/fd name, since it loads datafiles by name alone.
#include "datafile/datafile_load.h"

#include "datafile/datafile_check.h"
#include "platform/file.h"

#include <fcntl.h>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{

// The bytes in a memory file that nothing can change any more; -1 when it cannot be made.
int sealed_copy(const std::vector<unsigned char> &bytes)
{
    const int fd = memfd_create("zib-datafile", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0)
        return -1;
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = write(fd, bytes.data() + written, bytes.size() - written);
        if (put <= 0) {
            close(fd);
            return -1;
        }
        written += static_cast<std::size_t>(put);
    }
    if (fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

} // namespace

DATAFILE *load_checked_datafile(const char *path)
{
    std::vector<unsigned char> bytes;
    if (!read_whole_file(path, DATAFILE_MAX_BYTES, bytes) ||
        !datafile_bytes_are_loadable(bytes.data(), bytes.size(), 0))
        return nullptr;
    const int fd = sealed_copy(bytes);
    if (fd < 0)
        return nullptr;
    // Opening the name opens the memory file itself, at its start, whatever fd's own offset.
    const std::string name = "/proc/self/fd/" + std::to_string(fd);
    DATAFILE *data = load_datafile(name.c_str());
    close(fd);
    return data;
}
