// The tune's score: a text format for instruments, drum kits, phrases, patterns and the order
// list, compiled into a module.
#pragma once

#include <string>
#include <vector>

#include "tools/xm/xm_writer.h"

// One score file: its name (for messages) and its text.
struct score_source {
    std::string name;
    std::string text;
};

// Called by make_tune (and the score tests) on the main thread: reads all sources as one score,
// in any order of definitions, and builds the module with its synthesized instruments. Returns
// false with "file:line: what is wrong" in error when the score is faulty; module is then
// unspecified.
bool compile_score(const std::vector<score_source> &sources, xm_module &module, std::string &error);
