// Reading a whole file from disk, refusing anything that is not a plain file of a sane size.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Called on the main thread by start-up (the datafile check, the module loader) and by tests:
// true, with the file's bytes, when path names a regular file of at most max_bytes that reads
// whole. False for anything else: missing or unreadable, a directory, a pipe or a device (never
// waited on), too big, or a file that changes size while it is read.
bool read_whole_file(const char *path, std::size_t max_bytes, std::vector<unsigned char> &bytes);

// Called on the main thread by start-up after a file was refused, and by tests: why
// read_whole_file refuses path now, in a few words ("missing", "not a regular file", "too big
// (N bytes, at most M)", "unreadable: " and the system's reason), or an empty string when it
// would read it, so that what was wrong lies in the bytes.
std::string why_file_is_refused(const char *path, std::size_t max_bytes);
