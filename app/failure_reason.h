// The reasons start-up gives on standard error, beside its fixed line on standard output.
#pragma once

#include <cstddef>
#include <string>

// Called by start-up on the main thread right after a library call failed: what failed, in the
// program's words, then the library's own reason (allegro_error) when it left one.
std::string library_reason(const char *what);

// Called by start-up on the main thread when allegro_init failed. The library leaves no reason
// when it finds no X display, so without one this names the display it was given: the value of
// DISPLAY, or that DISPLAY is unset.
std::string library_start_reason();

// Called by start-up on the main thread when install_sound failed, with what the sound library
// said meanwhile: which outputs were tried and what to check. Where no driver found an output,
// the library's own reason (too few voices, of the null driver it fell back to) says nothing, so
// it is left out.
std::string sound_reason(const std::string &library_said);

// Called by start-up on the main thread when the file name in the working directory was refused:
// the file, the working directory as an absolute path, and why: what the file system tells
// (missing, not a regular file, too big for max_bytes, unreadable) or, when it holds a file that
// reads, content_problem.
std::string file_reason(const char *name, std::size_t max_bytes,
                        const std::string &content_problem);
