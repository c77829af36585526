// A bounded check of a datafile's structure, made before the library's loader sees the file.
#pragma once

#include <cstddef>

// Bounds of what the check lets through. Files are read whole, so the file size and everything
// the check unpacks (the packed stream and every packed object) stay under one byte budget; the
// pixels of all bitmaps together stay under a pixel budget; datafile objects nest at most that
// many levels below the top list.
enum : std::size_t {
    DATAFILE_MAX_BYTES = 64u << 20,
    DATAFILE_MAX_PIXELS = 16u << 20,
    DATAFILE_MAX_NESTING = 8,
    DATAFILE_MAX_SIDE = 32767,
};

// Called when the scene data is loaded at start-up, on the main thread, before load_datafile:
// true when the file at path is a well-formed datafile that the loader can take.
bool datafile_is_loadable(const char *path);

// The same check over bytes already in memory, for tests and the fuzzer on any thread. It also
// refuses a top list whose first `bitmaps` objects are not all bitmaps, so that tests can hold
// the check's reading of object types against the loader's.
bool datafile_bytes_are_loadable(const unsigned char *bytes, std::size_t size, int bitmaps);
