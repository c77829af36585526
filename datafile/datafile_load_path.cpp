// Loading the checked file in the browser, where the library can only be given a name: the check
// reads the file, then the library reads it again by the same name. The page's files are its
// own, fetched into memory, and no other process can change them in between.
#include "datafile/datafile_load.h"

#include "datafile/datafile_check.h"

DATAFILE *load_checked_datafile(const char *path)
{
    // Nothing between the two reads but the check; the library's own reading of a name holding
    // '#' (an object inside a datafile) is refused, as it would load something else.
    for (const char *c = path; *c; ++c) {
        if (*c == '#')
            return nullptr;
    }
    return datafile_is_loadable(path) ? load_datafile(path) : nullptr;
}
