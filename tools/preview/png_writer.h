// A small PNG encoder: 8-bit RGB, no filtering, one deflate block of fixed Huffman codes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Called by the preview and the tests on their one thread: the PNG file for width * height
// colours packed 0xRRGGBB, row by row from the top.
std::vector<unsigned char> encode_png(int width, int height, const std::uint32_t *rgb);

// Called by the preview on its one thread: encode_png written to path; false if it cannot be.
bool write_png(const char *path, int width, int height, const std::uint32_t *rgb);

// The two checksums of the format, exposed for the tests: CRC-32 of a chunk, Adler-32 of the
// zlib stream.
std::uint32_t png_crc32(const unsigned char *bytes, std::size_t size);
std::uint32_t png_adler32(const unsigned char *bytes, std::size_t size);
