// Reads whole files with Win32 calls, taking only files on disk, so that a device name such as
// CON or NUL, or a named pipe, in a file's place cannot hold up start-up.
#include "platform/file.h"

#include <windows.h>

#include <cstdint>
#include <new>

bool read_whole_file(const char *path, std::size_t max_bytes, std::vector<unsigned char> &bytes)
{
    bytes.clear();
    if (!path || !*path)
        return false;
    // Opening neither waits on a busy pipe nor reads anything; a directory does not open at all
    // without FILE_FLAG_BACKUP_SEMANTICS.
    HANDLE file =
        CreateFileA(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    // Consoles, NUL and the other devices are character files, pipes are pipes: only a disk
    // file is read, since a read from the others may never return.
    LARGE_INTEGER size;
    BY_HANDLE_FILE_INFORMATION information;
    bool ok =
        GetFileType(file) == FILE_TYPE_DISK && GetFileInformationByHandle(file, &information) &&
        !(information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) && GetFileSizeEx(file, &size) &&
        size.QuadPart >= 0 && static_cast<std::uint64_t>(size.QuadPart) <= max_bytes;
    if (ok) {
        try {
            bytes.resize(static_cast<std::size_t>(size.QuadPart));
        } catch (const std::bad_alloc &) {
            ok = false;
        }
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
