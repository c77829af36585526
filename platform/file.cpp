// Reading a whole file with every size checked, over the platform's own open, read and close.
#include "platform/file.h"

#include "platform/plain_file.h"

#include <new>

bool read_whole_file(const char *path, std::size_t max_bytes, std::vector<unsigned char> &bytes)
{
    bytes.clear();
    if (!path || !*path)
        return false;
    std::size_t size = 0;
    std::string reason;
    plain_file file = open_plain_file(path, max_bytes, size, reason);
    if (file == no_plain_file)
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
            long long n = read_plain_file(file, bytes.data() + got, bytes.size() - got);
            if (n <= 0)
                break;
            got += static_cast<std::size_t>(n);
        }
        // A file that changes size under us is not the file that was measured.
        unsigned char more;
        ok = got == bytes.size() && read_plain_file(file, &more, 1) == 0;
    }
    close_plain_file(file);
    if (!ok)
        bytes.clear();
    return ok;
}

std::string why_file_is_refused(const char *path, std::size_t max_bytes)
{
    if (!path || !*path)
        return "missing";
    std::size_t size = 0;
    std::string reason;
    plain_file file = open_plain_file(path, max_bytes, size, reason);
    if (file != no_plain_file)
        close_plain_file(file);
    return reason;
}
