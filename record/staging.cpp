// The staging file: made with mkstemp beside the output, so that renaming it is atomic.
#include "record/staging.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

bool create_staging_file(const std::string &path, std::string &staging, std::string &error)
{
    // Renaming a file onto a folder fails, which would only show after the whole recording.
    struct stat info;
    if (stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        error = "it is a folder";
        return false;
    }
    std::vector<char> name(path.begin(), path.end());
    for (char c : std::string(".XXXXXX"))
        name.push_back(c);
    name.push_back('\0');
    const int fd = mkstemp(name.data());
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    // mkstemp makes the file private; the recording should end up like any other new file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    close(fd);
    staging = name.data();
    return true;
}

bool publish_staging_file(const std::string &staging, const std::string &path, std::string &error)
{
    if (std::rename(staging.c_str(), path.c_str()) != 0) {
        error = std::string("cannot take its name: ") + std::strerror(errno);
        return false;
    }
    return true;
}
