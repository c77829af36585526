// The few system calls behind whole-file reading, written once for each platform.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// An open file: a descriptor on POSIX, a HANDLE on Windows; no_plain_file when none.
using plain_file = std::intptr_t;
const plain_file no_plain_file = -1;

// Called by read_whole_file and why_file_is_refused on their thread: opens path for reading when
// it is a regular file of at most max_bytes, setting size, without ever waiting on a pipe or a
// device in the file's place. Otherwise no_plain_file, with why in a few words in reason.
plain_file open_plain_file(const char *path, std::size_t max_bytes, std::size_t &size,
                           std::string &reason);

// Called on the thread that opened the file: reads up to count bytes into the buffer. How many
// came, 0 at the end of the file, -1 on an error.
long long read_plain_file(plain_file file, unsigned char *buffer, std::size_t count);

void close_plain_file(plain_file file);
