// Reads whole files with Win32 calls, taking only files on disk, so that a device name such as
// CON or NUL, or a named pipe, in a file's place cannot hold up start-up.
#include "platform/file.h"

#include <windows.h>

#include <cstdint>
#include <new>

static bool is_directory(const char *path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Opens path for reading when it is a file on disk of at most max_bytes: the handle, with the
// file's size in size; otherwise INVALID_HANDLE_VALUE, with why in reason.
static HANDLE open_plain_file(const char *path, std::size_t max_bytes, std::size_t &size,
                              std::string &reason)
{
    // Opening neither waits on a busy pipe nor reads anything; a directory does not open at all
    // without FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND)
            reason = "missing";
        else if (is_directory(path))
            reason = "not a regular file";
        else
            reason = "unreadable: Windows error " + std::to_string(error);
        return INVALID_HANDLE_VALUE;
    }
    // Consoles, NUL and the other devices are character files, pipes are pipes: only a disk
    // file is read, since a read from the others may never return.
    LARGE_INTEGER length;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !GetFileSizeEx(file, &length) || length.QuadPart < 0) {
        reason = "not a regular file";
    } else if (static_cast<std::uint64_t>(length.QuadPart) > max_bytes) {
        reason = "too big (" + std::to_string(length.QuadPart) + " bytes, at most " +
                 std::to_string(max_bytes) + ")";
    } else {
        size = static_cast<std::size_t>(length.QuadPart);
        return file;
    }
    CloseHandle(file);
    return INVALID_HANDLE_VALUE;
}

bool read_whole_file(const char *path, std::size_t max_bytes, std::vector<unsigned char> &bytes)
{
    bytes.clear();
    if (!path || !*path)
        return false;
    std::size_t size = 0;
    std::string reason;
    HANDLE file = open_plain_file(path, max_bytes, size, reason);
    if (file == INVALID_HANDLE_VALUE)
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
            DWORD chunk = bytes.size() - got > 0x40000000 ? 0x40000000
                                                          : static_cast<DWORD>(bytes.size() - got);
            DWORD n = 0;
            if (!ReadFile(file, bytes.data() + got, chunk, &n, NULL) || n == 0)
                break;
            got += n;
        }
        // A file that changes size under us is not the file that was measured.
        unsigned char more;
        DWORD extra = 0;
        ok = got == bytes.size() && ReadFile(file, &more, 1, &extra, NULL) && extra == 0;
    }
    CloseHandle(file);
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
    HANDLE file = open_plain_file(path, max_bytes, size, reason);
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return reason;
}
