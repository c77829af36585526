// Reading a whole file from disk, refusing anything that is not a plain file of a sane size.
#pragma once

#include <cstddef>
#include <vector>

// Called on the main thread by start-up (the datafile check, the module loader) and by tests:
// true, with the file's bytes, when path names a regular file of at most max_bytes that reads
// whole. False for anything else: missing or unreadable, a directory, a pipe or a device (never
// waited on), too big, or a file that changes size while it is read.
bool read_whole_file(const char *path, std::size_t max_bytes, std::vector<unsigned char> &bytes);
