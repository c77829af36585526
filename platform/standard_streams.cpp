// The piece's own lines on standard error, written through the platform's stream writer.
#include "platform/standard_streams.h"

void say_on_standard_error(const std::string &text)
{
    const std::string line = "zib: " + text + "\n";
    write_standard_stream(2, line.data(), line.size());
}
