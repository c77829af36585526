// Loading the checked file on Windows: the library loads datafiles by name alone, so the file is
// held open for the check and the load with others kept from writing, renaming or deleting it.
#include "datafile/datafile_load.h"

#include "datafile/datafile_check.h"

// The library's way to Win32 beside its own names (its BITMAP is not the one of windows.h).
#include <winalleg.h>

DATAFILE *load_checked_datafile(const char *path)
{
    // The library's own reading of a name holding '#' is an object inside another datafile.
    for (const char *c = path; *c; ++c) {
        if (*c == '#')
            return nullptr;
    }
    // Sharing reading alone: while this handle is open no one can open the file to write it, and
    // no one can replace or delete it, but the check and the library can still read it. A file
    // that someone has open for writing already is refused.
    HANDLE hold = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (hold == INVALID_HANDLE_VALUE)
        return nullptr;
    DATAFILE *data = datafile_is_loadable(path) ? load_datafile(path) : nullptr;
    CloseHandle(hold);
    return data;
}
