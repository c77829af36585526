// The standard streams on Windows, through the C runtime, whose text mode gives each line its
// CR LF.
#include "platform/standard_streams.h"

#include <cstdio>

// Windows hands out handles, not the lowest free descriptor, so nothing the piece opens can take
// a standard stream's place; the C runtime drops what is written to a stream that is not there.
void open_standard_streams() {}

// Windows cannot tell how much room a pipe has left, so a full pipe that nobody reads still holds
// the write up here.
void write_standard_stream(int stream, const char *text, std::size_t size)
{
    std::FILE *file = stream == 1 ? stdout : stderr;
    std::fwrite(text, 1, size, file);
    std::fflush(file);
}
