// Unpacking the library's LZSS packing without trusting the packed bytes.
#pragma once

#include <cstddef>
#include <vector>

// Unpacks a stream in the library's LZSS packing (the part of a packed file after its magic, or
// the data of an object packed on its own) onto the end of out, which must not hold more than
// limit bytes already. False when a token is cut short or out would grow past limit bytes; out
// then holds what was unpacked so far. Used by the datafile check and by the tests that compare
// it with the library's own reader; any thread.
bool datafile_unpack(const unsigned char *packed, std::size_t size, std::size_t limit,
                     std::vector<unsigned char> &out);
