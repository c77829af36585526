// Reads the score text and compiles it into patterns, orders and synthesized instruments.
#include "tools/tune/score.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>
#include <sstream>

#include "tools/tune/synth.h"

namespace
{

// A word of the score and where it stands, for messages.
struct word {
    std::string text;
    // Points at the name inside the caller's score_source, so the sources must outlive every word
    // read from them. It has to be set before the word goes to fail, which dereferences it.
    const std::string *file = nullptr;
    int line = 0;
};

// Sets error to "file:line: message" and returns false, so that a caller can report and give up in
// one statement.
bool fail(std::string &error, const word &at, const std::string &message)
{
    error = *at.file + ":" + std::to_string(at.line) + ": " + message;
    return false;
}

struct instrument_def {
    word name;
    synth_recipe recipe;
    xm_instrument xm;
    // Volume and pan wait here rather than in the recipe, because compile_score sets them on the
    // sample after it has been synthesized.
    int volume = 64;
    int pan = 128;
};

struct kit_entry {
    int instrument = 0; // 1-based, resolved with the kit
    int note = 49;      // C-4: a drum sample sounds as made there
};

struct kit_def {
    word name;
    std::vector<word> entries; // "K=kick" or "T=tom@G-4"
    // Filled by resolve_kits once all sources are read, so a kit may name instruments that are
    // defined after it.
    std::map<char, kit_entry> keys;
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

// Everything the text says, still by name. References between definitions are resolved after
// reading, which is why blocks may come in any order, and the numbers here hold when the score has
// no line for them.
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

// HOLD and EMPTY both leave the note alone, but a held chord keeps its arpeggio going while EMPTY
// ends it. OFF writes a key-off, and CHORD is a note that also starts an arpeggio.
enum step_kind { STEP_EMPTY, STEP_HOLD, STEP_OFF, STEP_NOTE, STEP_CHORD };

// One row of a channel before it becomes a cell. A chord holds the root's pitch class until a
// pattern places it in the phrase's octave.
struct step {
    step_kind kind = STEP_EMPTY;
    int note = 0;
    int arpeggio = 0;
    int instrument = 0;
    // For volume and effect, -1 means the token gave none and the cell keeps what it has. Zero
    // cannot serve for that, since volume 0 and effect 0 are both valid.
    int volume = -1;
    int effect = -1, param = 0;
    bool fixed_pitch = false; // drums ignore transposition
    int lowest = 0;
};

// Accepts a decimal number with an optional sign and requires it to fill the whole string: "12x"
// stops at the x and "-" converts nothing, so both fail. On failure out keeps its old value.
bool to_int(const std::string &s, int &out)
{
    if (s.empty())
        return false;
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0')
        return false;
    out = int(v);
    return true;
}

// Unlike to_int, this writes out even when it returns false, so callers must test the result
// before using the number.
bool to_double(const std::string &s, double &out)
{
    if (s.empty())
        return false;
    char *end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return *end == '\0';
}

int semitone_of(char letter)
{
    // Semitones above C, indexed from A as the letters run, so A is 9 and C is 0.
    static const int table[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    return letter >= 'A' && letter <= 'G' ? table[letter - 'A'] : -1;
}

// "C-4", "F#2": the XM note number, 1 (C-0) to 96 (B-7); 0 when it is not a note.
int parse_note(const std::string &s)
{
    // Exactly three characters pass, with octave 0 to 7. The sharp names E# and B# are refused
    // below, since those letters have no black key above them.
    if (s.size() != 3 || (s[1] != '-' && s[1] != '#') || s[2] < '0' || s[2] > '7')
        return 0;
    int semi = semitone_of(s[0]);
    if (semi < 0 || (s[1] == '#' && (s[0] == 'E' || s[0] == 'B')))
        return 0;
    // The final 1 makes C-0 note 1 and leaves 0 free to mean "not a note". F#2 gives 2 * 12 + 5 +
    // 1 + 1 = 31.
    return (s[2] - '0') * 12 + semi + (s[1] == '#') + 1;
}

// "Am", "F", "C#sus4": pitch class of the root and the arpeggio's two upper intervals.
bool parse_chord(const std::string &s, int &root, int &arpeggio)
{
    // Each value packs two intervals in semitones, the high digit for the second note and the low
    // digit for the third: 0x47 adds 4 and 7 to the root, and 0x7C adds 7 and 12.
    static const std::pair<const char *, int> qualities[] = {
        {"", 0x47},  {"m", 0x37},   {"sus4", 0x57}, {"sus2", 0x27},
        {"5", 0x7C}, {"dim", 0x36}, {"aug", 0x48},
    };
    if (s.empty() || semitone_of(s[0]) < 0)
        return false;
    std::size_t at = 1;
    root = semitone_of(s[0]);
    if (s.size() > 1 && s[1] == '#') {
        // Wraps within the octave, so a sharpened B (11) becomes pitch class 0.
        root = (root + 1) % 12;
        at = 2;
    }
    for (const auto &q : qualities) {
        // Compares the whole remainder, not a prefix. The empty quality therefore matches a bare
        // root alone, and "m" does not swallow the start of a longer word.
        if (s.compare(at, std::string::npos, q.first) == 0) {
            arpeggio = q.second;
            return true;
        }
    }
    return false;
}

int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

// The tail of a token: "v40" sets the volume (0-64), "!A0F" writes effect A with parameter 0F
// (effects 0-9, then A-Z for 10-35, as trackers show them).
bool parse_modifiers(const word &token, std::size_t from, step &out, std::string &error)
{
    // Modifiers may follow each other in any order, and a repeated one replaces the value before
    // it. For "v40!A0F" the volume takes three characters and gives 40, then the effect takes four
    // and gives effect 10 with parameter 15.
    const std::string &s = token.text;
    std::size_t i = from;
    while (i < s.size()) {
        if (s[i] == 'v') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                ++j;
            int v = 0;
            // A "v" without digits passes an empty string to to_int, which refuses it. No sign can
            // get this far, so the upper limit is the one left to check.
            if (!to_int(s.substr(i + 1, j - i - 1), v) || v > 64)
                return fail(error, token, "volume in '" + s + "' must be 0 to 64");
            out.volume = v;
            i = j;
        } else if (s[i] == '!') {
            if (i + 4 > s.size())
                return fail(error, token, "effect in '" + s + "' must look like !A0F");
            char e = s[i + 1];
            int effect =
                e >= '0' && e <= '9' ? e - '0' : (e >= 'A' && e <= 'Z' ? e - 'A' + 10 : -1);
            int hi = hex_digit(s[i + 2]), lo = hex_digit(s[i + 3]);
            if (effect < 0 || hi < 0 || lo < 0)
                return fail(error, token, "effect in '" + s + "' must look like !A0F");
            out.effect = effect;
            out.param = hi * 16 + lo;
            i += 4;
        } else {
            return fail(error, token, "cannot read '" + s + "'");
        }
    }
    return true;
}

// Names are kept to letters, digits and inner underscores because expand_ref reads '+', '-' and
// '*' as operators and a leading '_' as a rest. A phrase named with any of these could not be
// referred to.
bool is_name(const std::string &s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return !(s[0] >= '0' && s[0] <= '9') && s[0] != '_';
}

// ---- reading the text into definitions ----

enum block_kind {
    BLOCK_NONE,
    BLOCK_INSTRUMENT,
    BLOCK_KIT,
    BLOCK_PHRASE,
    BLOCK_PATTERN,
    BLOCK_ORDER
};

bool args_count(const std::vector<word> &w, std::size_t least, std::size_t most, std::string &error)
{
    // Counts the values after the keyword. The subtraction cannot wrap, because split_lines drops
    // lines without words.
    std::size_t n = w.size() - 1;
    if (n < least || n > most)
        return fail(error, w[0],
                    "'" + w[0].text + "' takes " +
                        (least == most ? std::to_string(least)
                                       : std::to_string(least) + " to " + std::to_string(most)) +
                        " values");
    return true;
}

bool number_arg(const word &w, double &out, std::string &error)
{
    if (!to_double(w.text, out))
        return fail(error, w, "'" + w.text + "' is not a number");
    return true;
}

bool int_arg(const word &w, int least, int most, int &out, std::string &error)
{
    if (!to_int(w.text, out) || out < least || out > most)
        return fail(error, w,
                    "'" + w.text + "' must be a whole number from " + std::to_string(least) +
                        " to " + std::to_string(most));
    return true;
}

// One "key values..." line inside an instrument block.
bool read_instrument_line(instrument_def &def, const std::vector<word> &w, std::string &error)
{
    const std::string &key = w[0].text;
    synth_recipe &r = def.recipe;
    xm_instrument &xm = def.xm;
    std::vector<double> v;
    // Checks the count and converts all values into v, where v[0] belongs to w[1]. The size of v
    // then tells how many optional values were given.
    auto numbers = [&](std::size_t least, std::size_t most) {
        if (!args_count(w, least, most, error))
            return false;
        v.assign(w.size() - 1, 0.0);
        for (std::size_t i = 1; i < w.size(); ++i)
            if (!number_arg(w[i], v[i - 1], error))
                return false;
        return true;
    };
    if (key == "wave") {
        static const std::pair<const char *, synth_wave> waves[] = {
            {"pulse", WAVE_PULSE},       {"square", WAVE_PULSE}, {"saw", WAVE_SAW},
            {"triangle", WAVE_TRIANGLE}, {"sine", WAVE_SINE},    {"drum", WAVE_DRUM},
        };
        if (!args_count(w, 1, 1, error))
            return false;
        for (const auto &p : waves)
            if (w[1].text == p.first) {
                r.wave = p.second;
                return true;
            }
        return fail(error, w[1], "unknown wave '" + w[1].text + "'");
    }
    if (key == "cycle" || key == "cycles" || key == "harmonics" || key == "volume" ||
        key == "pan" || key == "fadeout" || key == "sustain") {
        // Holds the inclusive limits of the settings that take one whole number. Every key in the
        // condition above must have an entry here, since at() throws for a missing one.
        static const std::map<std::string, std::pair<int, int>> ranges = {
            {"cycle", {16, 1024}}, {"cycles", {1, 1024}}, {"harmonics", {0, 511}},
            {"volume", {0, 64}},   {"pan", {0, 255}},     {"fadeout", {0, 4095}},
            {"sustain", {0, 11}},
        };
        int n = 0;
        auto range = ranges.at(key);
        if (!args_count(w, 1, 1, error) || !int_arg(w[1], range.first, range.second, n, error))
            return false;
        if (key == "cycle") {
            // A power of two shares no bit with the number below it: 64 & 63 is 0, while 96 & 95
            // is 64 and is refused.
            if (n & (n - 1))
                return fail(error, w[1], "a cycle must be a power of two frames");
            r.cycle = n;
        } else if (key == "cycles")
            r.cycles = n;
        else if (key == "harmonics")
            r.harmonics = n;
        else if (key == "volume")
            def.volume = n;
        else if (key == "pan")
            def.pan = n;
        else if (key == "fadeout")
            xm.fadeout = std::uint16_t(n);
        else
            xm.volume_sustain_point = n;
        return true;
    }
    if (key == "width") {
        if (!numbers(1, 2))
            return false;
        r.width_from = v[0];
        // A single width serves as both ends, so the pulse keeps one width instead of moving
        // between two.
        r.width_to = v.size() > 1 ? v[1] : v[0];
        if (r.width_from <= 0.0 || r.width_from >= 1.0 || r.width_to <= 0.0 || r.width_to >= 1.0)
            return fail(error, w[1], "a pulse width lies between 0 and 1");
        return true;
    }
    if (key == "envelope") {
        if (!args_count(w, 2, 12, error))
            return false;
        // A second envelope line replaces the first instead of adding to it. The points must start
        // at tick 0 and rise strictly, as in "0:64 20:32 60:0"; a repeated tick is an error.
        xm.volume_envelope.clear();
        for (std::size_t i = 1; i < w.size(); ++i) {
            std::size_t colon = w[i].text.find(':');
            int tick = 0, value = 0;
            if (colon == std::string::npos || !to_int(w[i].text.substr(0, colon), tick) ||
                !to_int(w[i].text.substr(colon + 1), value) || tick < 0 || tick > 65535 ||
                value < 0 || value > 64)
                return fail(error, w[i], "an envelope point is TICK:VALUE, value 0 to 64");
            if (!xm.volume_envelope.empty() && tick <= xm.volume_envelope.back().tick)
                return fail(error, w[i], "envelope ticks must rise");
            if (xm.volume_envelope.empty() && tick != 0)
                return fail(error, w[i], "an envelope starts at tick 0");
            xm.volume_envelope.push_back({std::uint16_t(tick), std::uint16_t(value)});
        }
        return true;
    }
    if (key == "vibrato") { // depth, rate, sweep of the instrument's own vibrato
        int depth = 0, rate = 0, sweep = 0;
        if (!args_count(w, 3, 3, error) || !int_arg(w[1], 0, 15, depth, error) ||
            !int_arg(w[2], 0, 63, rate, error) || !int_arg(w[3], 0, 255, sweep, error))
            return false;
        xm.vibrato_type = 0;
        xm.vibrato_depth = std::uint8_t(depth);
        xm.vibrato_rate = std::uint8_t(rate);
        xm.vibrato_sweep = std::uint8_t(sweep);
        return true;
    }
    if (key == "length" || key == "drive" || key == "lowpass" || key == "highpass") {
        if (!numbers(1, 1))
            return false;
        // The conditional chain below names one of four recipe fields and is itself assigned to,
        // so these settings share one check and one assignment.
        if (v[0] < 0.0)
            return fail(error, w[1], "'" + key + "' cannot be negative");
        (key == "length"    ? r.length
         : key == "drive"   ? r.drive
         : key == "lowpass" ? r.noise_lowpass
                            : r.noise_highpass) = v[0];
        return true;
    }
    if (key == "tone") { // level, from Hz, to Hz, sweep time, decay time
        if (!numbers(5, 5))
            return false;
        r.tone_level = v[0];
        r.tone_from = v[1];
        r.tone_to = v[2];
        r.tone_sweep = v[3];
        r.tone_decay = v[4];
        // Only the two times are checked here. Levels and frequencies go into the recipe as
        // written.
        if (v[3] <= 0.0 || v[4] <= 0.0)
            return fail(error, w[0], "sweep and decay times must be above 0");
        return true;
    }
    if (key == "noise" || key == "metal") { // level, decay time
        if (!numbers(2, 2))
            return false;
        if (v[1] <= 0.0)
            return fail(error, w[2], "a decay time must be above 0");
        (key == "noise" ? r.noise_level : r.metal_level) = v[0];
        (key == "noise" ? r.noise_decay : r.metal_decay) = v[1];
        return true;
    }
    return fail(error, w[0], "unknown instrument setting '" + key + "'");
}

// Gives one list of words for each line that has any, each word stamped with its file and its line
// number counted from 1. Blank and comment lines still advance the count, so messages match the
// text.
bool split_lines(const score_source &source, std::vector<std::vector<word>> &lines)
{
    std::istringstream in(source.text);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        ++number;
        // In "F#m # verse" the first '#' follows an F and is passed over; the second follows a
        // space, so the text is cut there and "F#m" stays.
        std::size_t hash = text.find('#');
        // '#' is a comment only at the start of a word: "C#4" and "F#m" are music.
        while (hash != std::string::npos && hash > 0 &&
               !std::isspace(static_cast<unsigned char>(text[hash - 1])))
            hash = text.find('#', hash + 1);
        if (hash != std::string::npos)
            text.erase(hash);
        std::istringstream words(text);
        std::vector<word> line;
        std::string w;
        while (words >> w)
            if (w != "|") // bar lines are for the reader
                line.push_back({w, &source.name, number});
        if (!line.empty())
            lines.push_back(line);
    }
    return true;
}

// Treats all sources as one text. A keyword opens a block, and lines that start with no keyword
// belong to the block that is open, even across the end of a file. Keywords are tested first, so a
// continuation line must not begin with one.
bool read_score(const std::vector<score_source> &sources, score &s, std::string &error)
{
    block_kind block = BLOCK_NONE;
    bool have_order = false;
    for (const score_source &source : sources) {
        std::vector<std::vector<word>> lines;
        split_lines(source, lines);
        for (const std::vector<word> &w : lines) {
            const std::string &key = w[0].text;
            if (key == "title") {
                block = BLOCK_NONE;
                s.title.clear();
                for (std::size_t i = 1; i < w.size(); ++i)
                    s.title += (i > 1 ? " " : "") + w[i].text;
            } else if (key == "tempo") {
                block = BLOCK_NONE;
                if (!args_count(w, 2, 2, error) || !int_arg(w[1], 32, 255, s.bpm, error) ||
                    !int_arg(w[2], 1, 31, s.speed, error))
                    return false;
            } else if (key == "rows") {
                block = BLOCK_NONE;
                if (!args_count(w, 1, 1, error) || !int_arg(w[1], 1, 256, s.rows, error))
                    return false;
            } else if (key == "channels") {
                block = BLOCK_NONE;
                if (!args_count(w, 1, 32, error))
                    return false;
                s.channels.clear();
                for (std::size_t i = 1; i < w.size(); ++i)
                    s.channels.push_back(w[i].text);
            } else if (key == "instrument") {
                block = BLOCK_INSTRUMENT;
                if (!args_count(w, 1, 1, error))
                    return false;
                s.instruments.push_back({});
                s.instruments.back().name = w[1];
            } else if (key == "kit") {
                block = BLOCK_KIT;
                if (!args_count(w, 1, 64, error))
                    return false;
                s.kits.push_back({});
                s.kits.back().name = w[1];
                // Entries may start on the kit's own line and continue on the lines below, which
                // append to the same list.
                s.kits.back().entries.assign(w.begin() + 2, w.end());
            } else if (key == "phrase") {
                block = BLOCK_PHRASE;
                if (!args_count(w, 2, 3, error))
                    return false;
                phrase_def p;
                p.name = w[1];
                p.voice = w[2];
                // The note is optional and is assigned inside the condition, where 0 from
                // parse_note means it could not be read. Without it the phrase keeps its default.
                if (w.size() > 3 && (p.lowest = parse_note(w[3].text)) == 0)
                    return fail(error, w[3], "'" + w[3].text + "' is not a note like E-3");
                s.phrases.push_back(p);
            } else if (key == "pattern") {
                block = BLOCK_PATTERN;
                if (!args_count(w, 1, 1, error))
                    return false;
                s.patterns.push_back({});
                s.patterns.back().name = w[1];
            } else if (key == "order") {
                block = BLOCK_ORDER;
                // A flag is needed rather than a test for an empty list, because "order" may stand
                // alone with its names on the lines that follow.
                if (have_order)
                    return fail(error, w[0], "the order is given twice");
                have_order = true;
                s.order.assign(w.begin() + 1, w.end());
            } else {
                switch (block) {
                case BLOCK_NONE:
                    return fail(error, w[0], "unknown keyword '" + key + "'");
                case BLOCK_INSTRUMENT:
                    if (!read_instrument_line(s.instruments.back(), w, error))
                        return false;
                    break;
                case BLOCK_KIT:
                    s.kits.back().entries.insert(s.kits.back().entries.end(), w.begin(), w.end());
                    break;
                case BLOCK_PHRASE:
                    s.phrases.back().tokens.insert(s.phrases.back().tokens.end(), w.begin(),
                                                   w.end());
                    break;
                case BLOCK_PATTERN:
                    // The first word names the channel and the rest are references. Neither is
                    // checked until compile_pattern, when all channels and phrases are known.
                    s.patterns.back().lines.push_back({w[0], {w.begin() + 1, w.end()}});
                    break;
                case BLOCK_ORDER:
                    s.order.insert(s.order.end(), w.begin(), w.end());
                    break;
                }
            }
        }
    }
    // These two errors belong to no word, so they are reported at the first line of the first
    // source. That relies on compile_score having refused an empty list of sources.
    if (s.channels.empty())
        return fail(error, word{"", &sources.front().name, 1}, "no 'channels' line");
    if (!have_order)
        return fail(error, word{"", &sources.front().name, 1}, "no 'order' line");
    return true;
}

// ---- compiling the definitions ----

template <typename T> int find_named(const std::vector<T> &defs, const std::string &name)
{
    // Returns the first match or -1. The index matters beyond the search: instruments, phrases and
    // patterns keep the same order in the compiled data.
    for (std::size_t i = 0; i < defs.size(); ++i)
        if (defs[i].name.text == name)
            return int(i);
    return -1;
}

// Runs once for each kind of definition, so names must be unique within a kind, but a kit and an
// instrument may share one. compile_phrase then takes the kit.
template <typename T> bool check_names(const std::vector<T> &defs, std::string &error)
{
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (!is_name(defs[i].name.text))
            return fail(error, defs[i].name, "'" + defs[i].name.text + "' is not a plain name");
        // The search finds the first definition of a name, so a later one with that name gets an
        // index other than its own.
        if (find_named(defs, defs[i].name.text) != int(i))
            return fail(error, defs[i].name, "'" + defs[i].name.text + "' is defined twice");
    }
    return true;
}

bool resolve_kits(score &s, std::string &error)
{
    for (kit_def &kit : s.kits) {
        for (const word &e : kit.entries) {
            // In "T=tom@G-4" the '@' is at 5, so the target is the three characters from 2, "tom",
            // and the note is 56. Without an '@' the position is npos, which passes the "at < 3"
            // test, and the entry keeps its default note.
            std::size_t at = e.text.find('@');
            if (e.text.size() < 3 || e.text[1] != '=' || at < 3 ||
                !std::isupper(static_cast<unsigned char>(e.text[0])))
                return fail(error, e, "a kit entry is LETTER=instrument[@NOTE], letter A-Z");
            std::string target =
                e.text.substr(2, at == std::string::npos ? std::string::npos : at - 2);
            kit_entry entry;
            int index = find_named(s.instruments, target);
            if (index < 0)
                return fail(error, e, "no instrument '" + target + "'");
            // Adds 1 because instruments count from 1 in the module's cells.
            entry.instrument = index + 1;
            if (at != std::string::npos && (entry.note = parse_note(e.text.substr(at + 1))) == 0)
                return fail(error, e, "'" + e.text.substr(at + 1) + "' is not a note");
            if (kit.keys.count(e.text[0]))
                return fail(error, e, "letter " + e.text.substr(0, 1) + " is used twice");
            kit.keys[e.text[0]] = entry;
        }
    }
    return true;
}

bool compile_phrase(const score &s, const phrase_def &p, std::vector<step> &steps,
                    std::string &error)
{
    int kit = find_named(s.kits, p.voice.text);
    // Adding 1 turns an index into a module instrument number and turns -1, not found, into 0.
    int instrument = find_named(s.instruments, p.voice.text) + 1;
    if (kit < 0 && instrument == 0)
        return fail(error, p.voice, "no instrument or kit '" + p.voice.text + "'");
    if (p.tokens.empty())
        return fail(error, p.name, "phrase '" + p.name.text + "' has no rows");
    for (const word &t : p.tokens) {
        step st;
        // Splits the token at its first 'v' or '!', characters that no note, chord, rest sign or
        // kit letter contains. "F#2v40" has the head "F#2" and leaves "v40" to parse_modifiers.
        std::size_t head = t.text.find_first_of("v!");
        std::string h = t.text.substr(0, head);
        if (head == std::string::npos)
            head = t.text.size();
        int root = 0, arpeggio = 0;
        // '.' and '^' are tested before the kit, so they mean the same for drums and for pitched
        // voices. Modifiers still apply to them: ".v20" changes the volume without a new note.
        if (h == ".") {
            st.kind = STEP_HOLD;
        } else if (h == "^") {
            st.kind = STEP_OFF;
        } else if (kit >= 0) {
            auto found = h.size() == 1 ? s.kits[kit].keys.find(h[0]) : s.kits[kit].keys.end();
            if (found == s.kits[kit].keys.end())
                return fail(error, t, "'" + h + "' is not a letter of kit '" + p.voice.text + "'");
            st.kind = STEP_NOTE;
            st.note = found->second.note;
            st.instrument = found->second.instrument;
            st.fixed_pitch = true;
        } else if ((st.note = parse_note(h)) != 0) {
            st.kind = STEP_NOTE;
            st.instrument = instrument;
        } else if (parse_chord(h, root, arpeggio)) {
            // Reached only when parse_note has refused the head, so notes win over chords: "C#5"
            // is a note in octave 5, while "C5" is a C chord of quality "5".
            st.kind = STEP_CHORD;
            st.note = root;
            st.arpeggio = arpeggio;
            st.instrument = instrument;
            st.lowest = p.lowest;
        } else {
            return fail(error, t, "'" + h + "' is not a note, chord, '.' or '^'");
        }
        if (!parse_modifiers(t, head, st, error))
            return false;
        steps.push_back(st);
    }
    return true;
}

// "name", "name+5", "name-4*2", "_8", "_": the steps one reference stands for. A rest keys the
// channel off and leaves it silent; "_" alone fills what the other references leave.
bool expand_ref(const score &s, const std::vector<std::vector<step>> &phrases, const word &ref,
                std::vector<step> &out, std::string &error)
{
    std::string text = ref.text;
    int repeat = 1, shift = 0;
    // The repeat is cut off first, so that "name-4*2" leaves "name-4" and the transposition can
    // then be read up to the end of the text.
    std::size_t star = text.find('*');
    if (star != std::string::npos) {
        if (!to_int(text.substr(star + 1), repeat) || repeat < 1 || repeat > 256)
            return fail(error, ref, "a repeat is *N with N from 1 to 256");
        text.erase(star);
    }
    if (text[0] == '_') {
        int rows = 0;
        if (!int_arg(word{text.substr(1), ref.file, ref.line}, 1, 256, rows, error))
            return false;
        // Each repeat begins with its own key-off: "_8*2" gives 16 rows with key-offs on the first
        // and the ninth.
        for (int r = 0; r < repeat; ++r)
            for (int i = 0; i < rows; ++i)
                out.push_back(step{i == 0 ? STEP_OFF : STEP_EMPTY});
        return true;
    }
    std::size_t sign = text.find_first_of("+-");
    if (sign != std::string::npos) {
        // Skips a '+' but keeps a '-', so to_int receives "5" from "name+5" and "-4" from
        // "name-4".
        if (!to_int(text.substr(sign + (text[sign] == '+')), shift) || shift < -96 || shift > 96)
            return fail(error, ref, "a transposition is +N or -N semitones");
        text.erase(sign);
    }
    int index = find_named(s.phrases, text);
    if (index < 0)
        return fail(error, ref, "no phrase '" + text + "'");
    for (int r = 0; r < repeat; ++r) {
        // Works on a copy of each step, so the compiled phrase stays as written and the next
        // reference can transpose it differently.
        for (step st : phrases[index]) {
            if (st.kind == STEP_NOTE && !st.fixed_pitch) {
                st.note += shift;
                if (st.note < 1 || st.note > 96)
                    return fail(error, ref,
                                "transposing '" + text + "' leaves the notes C-0 to B-7");
            } else if (st.kind == STEP_CHORD) {
                // Puts the root at the first place at or above lowest where its pitch class
                // occurs. With lowest 41 (E-3), bottom is 4; an A root, 9, gives 41 + 5 = 46,
                // which is A-3, and a C root, 0, gives 41 + 8 = 49, which is C-4.
                int bottom = (st.lowest - 1) % 12;
                // The remainder is taken twice because it can be negative: 0 - 4 gives -4, then 8.
                // Chords stay within their octave, so transposing one by 12 changes nothing.
                int pitch = ((st.note + shift) % 12 + 12) % 12;
                st.note = st.lowest + (pitch - bottom + 12) % 12;
                if (st.note > 96)
                    return fail(error, ref, "the chords of '" + text + "' lie above B-7");
            }
            out.push_back(st);
        }
    }
    return true;
}

// Needs exactly as many steps as the pattern has rows, which compile_pattern checks first. The
// chord state starts empty on each call, so a '.' on the first row does not pick up an arpeggio
// from the pattern before.
void write_channel(const std::vector<step> &steps, xm_pattern &pattern, int channels, int channel)
{
    bool chord = false;
    int arpeggio = 0;
    for (std::size_t row = 0; row < steps.size(); ++row) {
        const step &st = steps[row];
        // Cells lie row by row, with all channels of a row side by side.
        xm_cell &c = pattern.cells[row * channels + channel];
        switch (st.kind) {
        case STEP_NOTE:
            c.note = std::uint8_t(st.note);
            c.instrument = std::uint8_t(st.instrument);
            chord = false;
            break;
        case STEP_CHORD:
            c.note = std::uint8_t(st.note);
            c.instrument = std::uint8_t(st.instrument);
            chord = true;
            arpeggio = st.arpeggio;
            break;
        case STEP_OFF:
            // The key-off is the number just above the highest note, 96.
            c.note = 97;
            chord = false;
            break;
        case STEP_EMPTY:
            chord = false;
            break;
        case STEP_HOLD:
            break;
        }
        // The arpeggio acts on its own row only, so a held chord repeats it.
        if (chord) {
            c.effect = 0;
            c.param = std::uint8_t(arpeggio);
        }
        // The volume column sets a volume with values from 0x10 up: "v40" becomes 0x38 and "v0"
        // becomes 0x10, which still differs from an empty column.
        if (st.volume >= 0)
            c.volume = std::uint8_t(0x10 + st.volume);
        // Comes after the arpeggio so that an effect written on a chord's row takes its place
        // there. The chord itself goes on, and the next held row has the arpeggio again.
        if (st.effect >= 0) {
            c.effect = std::uint8_t(st.effect);
            c.param = std::uint8_t(st.param);
        }
    }
}

bool compile_pattern(const score &s, const std::vector<std::vector<step>> &phrases,
                     const pattern_def &def, xm_pattern &pattern, std::string &error)
{
    int channels = int(s.channels.size());
    pattern.rows = s.rows;
    pattern.cells.assign(std::size_t(s.rows) * channels, xm_cell{});
    std::vector<bool> seen(channels, false);
    for (const channel_line &line : def.lines) {
        auto it = std::find(s.channels.begin(), s.channels.end(), line.channel.text);
        if (it == s.channels.end())
            return fail(error, line.channel, "no channel '" + line.channel.text + "'");
        int channel = int(it - s.channels.begin());
        if (seen[channel])
            return fail(error, line.channel, "channel '" + line.channel.text + "' given twice");
        seen[channel] = true;
        std::vector<step> steps;
        // Remembers the row at which a lone '_' stood. Its length is not known until all the other
        // references have been expanded.
        std::size_t fill_at = std::string::npos;
        for (const word &ref : line.refs) {
            if (ref.text == "_") {
                if (fill_at != std::string::npos)
                    return fail(error, ref, "only one '_' fills a channel");
                fill_at = steps.size();
                continue;
            }
            if (!expand_ref(s, phrases, ref, steps, error))
                return false;
        }
        // With 64 rows and "a _ b", where both phrases have 16, fill_at is 16 and 32 rows are
        // missing. They go in between, with a key-off on the first. If nothing is missing, the '_'
        // adds no rows.
        int missing = s.rows - int(steps.size());
        if (fill_at != std::string::npos && missing > 0) {
            std::vector<step> rest(missing, step{STEP_EMPTY});
            rest[0].kind = STEP_OFF;
            steps.insert(steps.begin() + fill_at, rest.begin(), rest.end());
        }
        // Catches channels that are too long as well as short ones without a '_', so a phrase is
        // not cut or padded silently.
        if (int(steps.size()) != s.rows)
            return fail(error, line.channel,
                        "channel '" + line.channel.text + "' of pattern '" + def.name.text +
                            "' has " + std::to_string(steps.size()) + " rows, not " +
                            std::to_string(s.rows));
        write_channel(steps, pattern, channels, channel);
    }
    // A channel the pattern leaves out is silent, not ringing on from the pattern before.
    for (int channel = 0; channel < channels; ++channel)
        if (!seen[channel])
            pattern.cells[channel].note = 97;
    return true;
}

} // namespace

// Reads and checks all names before touching module, then builds instruments, phrases, patterns
// and orders in that sequence, because each step uses the indices of earlier ones. On false, error
// says why, and module may be partly filled and must not be used.
bool compile_score(const std::vector<score_source> &sources, xm_module &module, std::string &error)
{
    if (sources.empty()) {
        error = "no score";
        return false;
    }
    score s;
    if (!read_score(sources, s, error) || !check_names(s.instruments, error) ||
        !check_names(s.kits, error) || !check_names(s.phrases, error) ||
        !check_names(s.patterns, error) || !resolve_kits(s, error))
        return false;
    if (s.instruments.size() > 128)
        return fail(error, s.instruments[128].name, "at most 128 instruments");

    module = xm_module{};
    module.name = s.title.substr(0, 20);
    module.channels = int(s.channels.size());
    module.bpm = s.bpm;
    module.speed = s.speed;
    module.linear_frequencies = true;

    for (const instrument_def &def : s.instruments) {
        const xm_instrument &xm = def.xm;
        // Checked here because the sustain and envelope lines may come in either order. The point
        // is an index from 0, so sustain 2 needs at least three envelope points.
        if (xm.volume_sustain_point >= int(xm.volume_envelope.size()))
            return fail(error, def.name, "the sustain point lies past the envelope");
        xm_instrument out = xm;
        out.name = def.name.text.substr(0, 22);
        // Replaces the whole sample, so its name, volume and panning have to be set afterwards.
        out.sample = synthesize_sample(def.recipe);
        out.sample.name = out.name;
        out.sample.volume = std::uint8_t(def.volume);
        out.sample.panning = std::uint8_t(def.pan);
        module.instruments.push_back(out);
    }

    // Runs parallel to s.phrases, so expand_ref can use one index for both. Phrases that no
    // pattern uses are compiled too, and their errors are reported.
    std::vector<std::vector<step>> phrases(s.phrases.size());
    for (std::size_t i = 0; i < s.phrases.size(); ++i)
        if (!compile_phrase(s, s.phrases[i], phrases[i], error))
            return false;

    if (s.patterns.size() > 256)
        return fail(error, s.patterns[256].name, "at most 256 patterns");
    for (const pattern_def &def : s.patterns) {
        // Every pattern is added in the order of its definition, used or not, so an index into
        // s.patterns is also the pattern's number in the module.
        module.patterns.push_back({});
        if (!compile_pattern(s, phrases, def, module.patterns.back(), error))
            return false;
    }

    int restart = -1;
    for (const word &w : s.order) {
        if (w.text == "loop") {
            if (restart >= 0)
                return fail(error, w, "'loop' is given twice in the order");
            // "loop" adds no order of its own but marks the position of the next pattern: "intro
            // loop a b" gives three orders and a restart at 1.
            restart = int(module.orders.size());
            continue;
        }
        int index = find_named(s.patterns, w.text);
        if (index < 0)
            return fail(error, w, "no pattern '" + w.text + "'");
        module.orders.push_back(index);
    }
    if (module.orders.empty() || module.orders.size() > 256)
        return fail(error, s.order.empty() ? word{"", &sources.front().name, 1} : s.order[0],
                    "the order lists 1 to 256 patterns");
    // A "loop" at the very end would mark a position past the last order: "a loop" gives restart 1
    // with one order.
    if (restart >= int(module.orders.size()))
        return fail(error, s.order.back(), "'loop' must come before a pattern");
    // Without a "loop" the tune restarts from its first order.
    module.restart_position = restart < 0 ? 0 : restart;
    return true;
}
