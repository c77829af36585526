// What several test programs share: a headless library start, scratch files, whole-file reading
// and writing, a fixed random sequence for mutations, and naming a mutation when a run crashes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using bytes = std::vector<unsigned char>;

// Starts the library without a display, once per process; later calls only say how it went.
bool start_headless_library();

// A new empty folder in the system's temporary folder, for the caller to fill and remove;
// empty when none could be made.
std::string make_fresh_folder();

// A path in a scratch directory of this process, which is removed at exit.
std::string scratch_path(const std::string &name);

// The whole file, empty when it cannot be read; and a file written whole, replacing any other,
// false when it cannot be.
bytes read_file(const std::string &path);
bool write_file(const std::string &path, const bytes &data);
bool write_file(const std::string &path, const unsigned char *data, std::size_t size);

// A small fixed generator (xorshift), so every run makes the same mutations.
struct test_random {
    std::uint32_t state;
};
std::uint32_t next_random(test_random &random);

// The mutation under test. While reporting is on, a sanitizer that ends the run first writes
// "while <doing> mutation "<current_mutation>"<kept_as>" on standard error, so the crash names
// the input that caused it. For sanitizer-built tests only.
extern std::string current_mutation;
void report_crashes_while(const char *doing, const std::string &kept_as = "");
void stop_reporting_crashes();
