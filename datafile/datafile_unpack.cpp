// The library's LZSS unpacking, bounded, for the datafile check.
#include "datafile/datafile_unpack.h"

namespace
{

constexpr std::size_t ring_size = 4096;
constexpr std::size_t ring_start = ring_size - 18;
constexpr std::size_t min_match = 3;

} // namespace

bool datafile_unpack(const unsigned char *packed, std::size_t size, std::size_t limit,
                     std::vector<unsigned char> &out)
{
    unsigned char ring[ring_size] = {};
    std::size_t at = ring_start;
    std::size_t i = 0;
    while (i < size) {
        unsigned flags = packed[i++];
        // Bits past the last token are left clear by the packer and mean nothing.
        for (int token = 0; token < 8 && i < size; token++, flags >>= 1) {
            if (flags & 1) {
                if (out.size() >= limit)
                    return false;
                out.push_back(packed[i]);
                ring[at] = packed[i++];
                at = (at + 1) % ring_size;
                continue;
            }
            if (size - i < 2)
                return false;
            std::size_t from = packed[i] | (packed[i + 1] & 0xF0) << 4;
            std::size_t length = (packed[i + 1] & 0x0F) + min_match;
            i += 2;
            if (limit - out.size() < length)
                return false;
            // Byte by byte, since a match may run into the bytes it is writing.
            for (std::size_t k = 0; k < length; k++) {
                unsigned char c = ring[(from + k) % ring_size];
                out.push_back(c);
                ring[at] = c;
                at = (at + 1) % ring_size;
            }
        }
    }
    return true;
}
