// A bounded check of a datafile's structure, made before the library's loader sees the file.
#pragma once

#include <cstddef>

// Called by start-up on the main thread before load_datafile: true when the file at path is a
// well-formed datafile whose first `bitmaps` objects are bitmaps, so the loader can take it.
bool datafile_is_loadable(const char *path, int bitmaps);

// The same check over bytes already in memory; called by tests and the fuzzer on any thread.
bool datafile_bytes_are_loadable(const unsigned char *bytes, std::size_t size, int bitmaps);
