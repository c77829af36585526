// The standard streams: all three kept open from the start, and written so that a closed, full
// or abandoned stream loses the text instead of stopping the piece.
#pragma once

#include <cstddef>
#include <string>

// Called first thing in main, on the main thread, before anything opens a descriptor: opens the
// null device on each of standard input, output and error that the parent left closed, so that
// no connection or file opened later takes a standard stream's number and gets its text.
void open_standard_streams();

// Called from any thread, also by one that ends the process right after: writes size bytes of
// text to standard output (stream 1) or standard error (stream 2). On POSIX, text that the
// stream has no room for within a tenth of a second, or that nobody reads any more, is dropped:
// the call never blocks for longer and never raises SIGPIPE. Windows cannot ask a pipe how much
// room it has, so there a full pipe that nobody reads holds the call up.
void write_standard_stream(int stream, const char *text, std::size_t size);

// Called from any thread: one line of the piece's own on standard error, "zib: " and text, written
// as write_standard_stream writes.
void say_on_standard_error(const std::string &text);
