// A bounded check of a datafile's structure, made before the library's loader sees the file.
#pragma once

#include <cstddef>
#include <vector>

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

// Called by start-up on the main thread before load_datafile: true when the file at path is a
// well-formed datafile whose first `bitmaps` objects are bitmaps, so the loader can take it.
bool datafile_is_loadable(const char *path, int bitmaps);

// The same check over bytes already in memory; called by tests and the fuzzer on any thread.
bool datafile_bytes_are_loadable(const unsigned char *bytes, std::size_t size, int bitmaps);

// Unpacks a stream in the library's LZSS packing (the part of a packed file after its magic, or
// the data of an object packed on its own) onto the end of out, which must not hold more than
// limit bytes already. False when a token is cut short or out would grow past limit bytes; out
// then holds what was unpacked so far. Used by the check above and by the tests that compare it
// with the library's own reader; any thread.
bool datafile_unpack(const unsigned char *packed, std::size_t size, std::size_t limit,
                     std::vector<unsigned char> &out);
