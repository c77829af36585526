// The score as read from its text, before it is compiled: the definitions and the word helpers
// that reading and compiling share.
#pragma once

#include <string>
#include <vector>

#include "tools/tune/score.h"
#include "tools/tune/synth.h"
#include "tools/xm/xm_writer.h"

// A word of the score and where it stands, for messages.
struct word {
    std::string text;
    const std::string *file = nullptr;
    int line = 0;
};

struct instrument_def {
    word name;
    synth_recipe recipe;
    xm_instrument xm;
    int volume = 64;
    int pan = 128;
};

struct kit_def {
    word name;
    std::vector<word> entries; // "K=kick" or "T=tom@G-4"
};

struct phrase_def {
    word name;
    word voice;      // an instrument or a kit
    int lowest = 40; // chord roots go in the octave from here up (E-3)
    std::vector<word> tokens;
};

struct channel_line {
    word channel;
    std::vector<word> refs;
};

struct pattern_def {
    word name;
    std::vector<channel_line> lines;
};

struct score {
    std::string title;
    int bpm = 125, speed = 6, rows = 64;
    std::vector<std::string> channels;
    std::vector<instrument_def> instruments;
    std::vector<kit_def> kits;
    std::vector<phrase_def> phrases;
    std::vector<pattern_def> patterns;
    std::vector<word> order; // pattern names, and "loop" once
};

// Called by compile_score: reads all sources into s, the instruments' settings checked and
// stored, phrases, kits, patterns and the order kept as words for compiling. False with
// "file:line: what is wrong" in error on a fault.
bool read_score(const std::vector<score_source> &sources, score &s, std::string &error);

// The helpers both halves use. fail sets error to "file:line: message" at the word and
// returns false, so a check can end with "return fail(...)".
bool fail(std::string &error, const word &at, const std::string &message);
bool to_int(const std::string &s, int &out);
// A whole number from least to most, or a message naming the range.
bool int_arg(const word &w, int least, int most, int &out, std::string &error);
// "C-4", "F#2": the XM note number, 1 (C-0) to 96 (B-7); 0 when it is not a note.
int parse_note(const std::string &s);
