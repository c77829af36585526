// Opening and reading plain files with Win32 calls, taking only files on disk, so that a device
// name such as CON or NUL, or a named pipe, in a file's place cannot hold up start-up.
#include "platform/plain_file.h"

#include <windows.h>

static bool is_directory(const char *path)
{
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

static HANDLE as_handle(plain_file file)
{
    return reinterpret_cast<HANDLE>(file);
}

plain_file open_plain_file(const char *path, std::size_t max_bytes, std::size_t &size,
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
        return no_plain_file;
    }
    // Consoles, NUL and the other devices are character files, pipes are pipes: only a disk
    // file is read, since a read from the others may never return.
    LARGE_INTEGER length;
    BY_HANDLE_FILE_INFORMATION information;
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileInformationByHandle(file, &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
        !GetFileSizeEx(file, &length) || length.QuadPart < 0) {
        reason = "not a regular file";
    } else if (static_cast<unsigned long long>(length.QuadPart) > max_bytes) {
        reason = "too big (" + std::to_string(length.QuadPart) + " bytes, at most " +
                 std::to_string(max_bytes) + ")";
    } else {
        size = static_cast<std::size_t>(length.QuadPart);
        return reinterpret_cast<plain_file>(file);
    }
    CloseHandle(file);
    return no_plain_file;
}

long long read_plain_file(plain_file file, unsigned char *buffer, std::size_t count)
{
    // ReadFile takes at most a DWORD at a time.
    const DWORD chunk = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
    DWORD n = 0;
    if (!ReadFile(as_handle(file), buffer, chunk, &n, NULL))
        return -1;
    return n;
}

void close_plain_file(plain_file file)
{
    CloseHandle(as_handle(file));
}
