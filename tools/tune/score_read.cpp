// Reads the score's text into definitions: keywords, blocks and the instruments' settings.
#include "tools/tune/score_defs.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>

// Dereferences at.file, so the word must carry a source name. Words from split_lines do, and
// read_score builds one by hand where no line can be blamed.
bool fail(std::string &error, const word &at, const std::string &message)
{
    error = *at.file + ":" + std::to_string(at.line) + ": " + message;
    return false;
}

// The whole text must be used up: "12" passes, "12a" stops at the 'a' and is refused, "-3" passes
// with its sign. On a refusal out keeps its old value.
bool to_int(const std::string &s, int &out)
{
    // strtol consumes nothing from an empty text and leaves end on the terminator, which would
    // otherwise pass as the number 0. This happens for the half of an envelope point missing in
    // "4:".
    if (s.empty())
        return false;
    char *end = nullptr;
    long v = std::strtol(s.c_str(), &end, 10);
    if (*end != '\0')
        return false;
    out = int(v);
    return true;
}

// Both bounds are allowed values. out is written before the range is tested, so after a failure it
// may hold the refused number: "300" for a limit of 255 leaves 300 there.
bool int_arg(const word &w, int least, int most, int &out, std::string &error)
{
    if (!to_int(w.text, out) || out < least || out > most)
        return fail(error, w,
                    "'" + w.text + "' must be a whole number from " + std::to_string(least) +
                        " to " + std::to_string(most));
    return true;
}

namespace
{

bool to_double(const std::string &s, double &out)
{
    if (s.empty())
        return false;
    char *end = nullptr;
    out = std::strtod(s.c_str(), &end);
    // strtod also reads "inf" and "nan", and turns a number too large for a double into infinity.
    // The finite test refuses all three, which matters for "nan" because it would slip through the
    // least and most comparisons of the caller.
    return *end == '\0' && std::isfinite(out);
}

// Counts the values after the keyword in w[0], so w must hold at least one word. Callers run this
// before they index w[1] and beyond.
bool args_count(const std::vector<word> &w, std::size_t least, std::size_t most, std::string &error)
{
    std::size_t n = w.size() - 1;
    if (n < least || n > most)
        return fail(error, w[0],
                    "'" + w[0].text + "' takes " +
                        (least == most ? std::to_string(least)
                                       : std::to_string(least) + " to " + std::to_string(most)) +
                        " values");
    return true;
}

// ---- instrument settings ----

// A numeric setting: its key, how many values it takes, the range of each, and where they go.
// store may refuse values that the range alone cannot rule out; it returns the message then.
struct instrument_setting {
    const char *key;
    // The key itself is not counted. most_values may not exceed 5, the size of the array that
    // read_instrument_line fills.
    int least_values, most_values;
    // Inclusive bounds applied to every value of the line alike, so a setting with mixed
    // quantities takes the widest range and leaves the rest to store.
    double least, most;
    bool whole;
    // Gets n values that have already passed the range and whole-number tests, and returns nullptr
    // to accept them. It may write into def before refusing, since a refusal ends the whole
    // reading.
    const char *(*store)(instrument_def &def, const double *v, int n);
};

// Looked up by key in read_instrument_line, so a new numeric setting needs only a row here. The
// lambdas capture nothing, which lets them convert to the plain function pointer in store.
const instrument_setting instrument_settings[] = {
    {"cycle", 1, 1, 16, 1024, true,
     [](instrument_def &d, const double *v, int) -> const char * {
         int n = int(v[0]);
         d.recipe.cycle = n;
         // A power of two has a single bit set, and subtracting one clears it: 64 & 63 is 0 and
         // passes, while 48 & 47 is 32 and is refused.
         return n & (n - 1) ? "a cycle must be a power of two frames" : nullptr;
     }},
    {"cycles", 1, 1, 1, 1024, true,
     [](instrument_def &d, const double *v, int) -> const char * {
         d.recipe.cycles = int(v[0]);
         return nullptr;
     }},
    {"harmonics", 1, 1, 0, 511, true,
     [](instrument_def &d, const double *v, int) -> const char * {
         d.recipe.harmonics = int(v[0]);
         return nullptr;
     }},
    {"volume", 1, 1, 0, 64, true,
     [](instrument_def &d, const double *v, int) -> const char * {
         d.volume = int(v[0]);
         return nullptr;
     }},
    {"pan", 1, 1, 0, 255, true,
     [](instrument_def &d, const double *v, int) -> const char * {
         d.pan = int(v[0]);
         return nullptr;
     }},
    {"fadeout", 1, 1, 0, 4095, true,
     [](instrument_def &d, const double *v, int) -> const char * {
         d.xm.fadeout = std::uint16_t(v[0]);
         return nullptr;
     }},
    {"sustain", 1, 1, 0, 11, true,
     [](instrument_def &d, const double *v, int) -> const char * {
         d.xm.volume_sustain_point = int(v[0]);
         return nullptr;
     }},
    // Depth (0-15) and rate (0-63) have narrower ranges than the sweep's.
    {"vibrato", 3, 3, 0, 255, true,
     [](instrument_def &d, const double *v, int) -> const char * {
         d.xm.vibrato_type = 0;
         d.xm.vibrato_depth = std::uint8_t(v[0]);
         d.xm.vibrato_rate = std::uint8_t(v[1]);
         d.xm.vibrato_sweep = std::uint8_t(v[2]);
         return v[0] > 15 || v[1] > 63 ? "vibrato depth goes to 15 and rate to 63" : nullptr;
     }},
    {"width", 1, 2, 0, 1, false,
     [](instrument_def &d, const double *v, int n) -> const char * {
         d.recipe.width_from = v[0];
         // With one value n is 1, so both ends get v[0] and the width stays constant. With two,
         // the second is the far end of the sweep.
         d.recipe.width_to = v[n - 1];
         // The shared range admits 0 and 1 themselves, but at either width every harmonic of the
         // pulse in synth.cpp has zero or near-zero amplitude, leaving no wave to speak of.
         bool inside = v[0] > 0.0 && v[0] < 1.0 && v[n - 1] > 0.0 && v[n - 1] < 1.0;
         return inside ? nullptr : "a pulse width lies between 0 and 1";
     }},
    {"length", 1, 1, 0, 10, false,
     [](instrument_def &d, const double *v, int) -> const char * {
         d.recipe.length = v[0];
         return nullptr;
     }},
    {"drive", 1, 1, 0, 100, false,
     [](instrument_def &d, const double *v, int) -> const char * {
         d.recipe.drive = v[0];
         return nullptr;
     }},
    {"lowpass", 1, 1, 0, 20000, false,
     [](instrument_def &d, const double *v, int) -> const char * {
         d.recipe.noise_lowpass = v[0];
         return nullptr;
     }},
    {"highpass", 1, 1, 0, 20000, false,
     [](instrument_def &d, const double *v, int) -> const char * {
         d.recipe.noise_highpass = v[0];
         return nullptr;
     }},
    // Level, from Hz, to Hz, sweep time, decay time.
    {"tone", 5, 5, 0, 20000, false,
     [](instrument_def &d, const double *v, int) -> const char * {
         synth_recipe &r = d.recipe;
         r.tone_level = v[0];
         r.tone_from = v[1];
         r.tone_to = v[2];
         r.tone_sweep = v[3];
         r.tone_decay = v[4];
         // drum_frames divides by both times, so zero has to be refused here. The range check
         // cannot do it because a level or frequency of 0 is allowed.
         return v[3] > 0.0 && v[4] > 0.0 ? nullptr : "sweep and decay times must be above 0";
     }},
    // Level, decay time.
    {"noise", 2, 2, 0, 100, false,
     [](instrument_def &d, const double *v, int) -> const char * {
         d.recipe.noise_level = v[0];
         d.recipe.noise_decay = v[1];
         return v[1] > 0.0 ? nullptr : "a decay time must be above 0";
     }},
    {"metal", 2, 2, 0, 100, false,
     [](instrument_def &d, const double *v, int) -> const char * {
         d.recipe.metal_level = v[0];
         d.recipe.metal_decay = v[1];
         return v[1] > 0.0 ? nullptr : "a decay time must be above 0";
     }},
};

// Stream output drops needless decimals, so a message says "from 16 to 1024" where std::to_string
// would print 16.000000.
std::string number_text(double x)
{
    std::ostringstream out;
    out << x;
    return out.str();
}

bool read_wave(instrument_def &def, const std::vector<word> &w, std::string &error)
{
    // "square" is another word for the pulse wave; it does not touch the width, which is 0.5
    // unless a "width" line sets it.
    static const std::pair<const char *, synth_wave> waves[] = {
        {"pulse", WAVE_PULSE},       {"square", WAVE_PULSE}, {"saw", WAVE_SAW},
        {"triangle", WAVE_TRIANGLE}, {"sine", WAVE_SINE},    {"drum", WAVE_DRUM},
    };
    if (!args_count(w, 1, 1, error))
        return false;
    for (const auto &p : waves)
        if (w[1].text == p.first) {
            def.recipe.wave = p.second;
            return true;
        }
    return fail(error, w[1], "unknown wave '" + w[1].text + "'");
}

// Reads points such as "0:64 30:40" into the volume envelope. The two order checks together make
// the first tick 0 and each later one strictly greater, so no two points share a tick.
bool read_envelope(instrument_def &def, const std::vector<word> &w, std::string &error)
{
    if (!args_count(w, 2, 12, error))
        return false;
    std::vector<xm_envelope_point> &points = def.xm.volume_envelope;
    // A second envelope line in the same block replaces the first instead of adding to it.
    points.clear();
    for (std::size_t i = 1; i < w.size(); ++i) {
        std::size_t colon = w[i].text.find(':');
        int tick = 0, value = 0;
        // The split is at the first colon, so "4:6:4" leaves "6:4" as the value and to_int refuses
        // it. The limits are tested before the casts to 16 bits below, which therefore lose
        // nothing.
        if (colon == std::string::npos || !to_int(w[i].text.substr(0, colon), tick) ||
            !to_int(w[i].text.substr(colon + 1), value) || tick < 0 || tick > 65535 || value < 0 ||
            value > 64)
            return fail(error, w[i], "an envelope point is TICK:VALUE, value 0 to 64");
        if (!points.empty() && tick <= points.back().tick)
            return fail(error, w[i], "envelope ticks must rise");
        if (points.empty() && tick != 0)
            return fail(error, w[i], "an envelope starts at tick 0");
        points.push_back({std::uint16_t(tick), std::uint16_t(value)});
    }
    return true;
}

// One "key values..." line inside an instrument block.
bool read_instrument_line(instrument_def &def, const std::vector<word> &w, std::string &error)
{
    const std::string &key = w[0].text;
    // wave and envelope take words and pairs, not plain numbers, so they are handled ahead of the
    // table.
    if (key == "wave")
        return read_wave(def, w, error);
    if (key == "envelope")
        return read_envelope(def, w, error);
    for (const instrument_setting &setting : instrument_settings) {
        if (key != setting.key)
            continue;
        if (!args_count(w, setting.least_values, setting.most_values, error))
            return false;
        double v[5] = {};
        int n = int(w.size()) - 1;
        for (int i = 0; i < n; ++i) {
            const word &value = w[i + 1];
            // A whole setting is judged by value, not spelling: "64.0" is accepted and "64.5" is
            // not.
            bool number =
                to_double(value.text, v[i]) && (!setting.whole || v[i] == std::floor(v[i]));
            if (!number || v[i] < setting.least || v[i] > setting.most)
                return fail(error, value,
                            "'" + value.text + "' must be a " +
                                (setting.whole ? "whole number" : "number") + " from " +
                                number_text(setting.least) + " to " + number_text(setting.most));
        }
        // store sees the values together and cannot say which one is at fault, so the message
        // points at the first.
        if (const char *refused = setting.store(def, v, n))
            return fail(error, w[1], refused);
        return true;
    }
    return fail(error, w[0], "unknown instrument setting '" + key + "'");
}

// ---- lines and blocks ----

std::vector<std::vector<word>> split_lines(const score_source &source)
{
    // Each word keeps a pointer to source.name, so the sources must outlive the words and any
    // score built from them. Blank lines and pure comments yield no entry, which is why callers
    // may use w[0] unchecked.
    std::vector<std::vector<word>> lines;
    std::istringstream in(source.text);
    std::string text;
    int number = 0;
    while (std::getline(in, text)) {
        // Counted before anything is skipped, so that messages give the line as it stands in the
        // text.
        ++number;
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
    return lines;
}

// The block that a line without a keyword of its own belongs to. Under BLOCK_NONE such a line is
// an error.
enum block_kind {
    BLOCK_NONE,
    BLOCK_INSTRUMENT,
    BLOCK_KIT,
    BLOCK_PHRASE,
    BLOCK_PATTERN,
    BLOCK_ORDER
};

} // namespace

bool read_score(const std::vector<score_source> &sources, score &s, std::string &error)
{
    // Keywords are tested before the open block, so a line inside a block cannot start with one of
    // them. The block also stays open from one source to the next. Each block kind is set in the
    // branch that adds its definition, so back() below has an element to refer to.
    block_kind block = BLOCK_NONE;
    bool have_order = false;
    for (const score_source &source : sources) {
        for (const std::vector<word> &w : split_lines(source)) {
            const std::string &key = w[0].text;
            if (key == "title") {
                block = BLOCK_NONE;
                s.title.clear();
                // The words are joined by single spaces, so wider gaps in the text are not kept.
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
                // A later channels line replaces the earlier list.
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
                // The name takes one of the counted values, so at least two words are present and
                // begin() + 2 is at most end(). A line with only the name gives an empty list, to
                // be filled by the lines that follow.
                s.kits.back().entries.assign(w.begin() + 2, w.end());
            } else if (key == "phrase") {
                block = BLOCK_PHRASE;
                if (!args_count(w, 2, 3, error))
                    return false;
                phrase_def p;
                p.name = w[1];
                p.voice = w[2];
                // parse_note returns 0 for anything that is not a note, so the assignment doubles
                // as the check. Without a third value lowest keeps its default.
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
                // The flag outlives the loop over sources, so a second order is refused even in
                // another file. Further order lines belong under the first keyword, where they are
                // appended.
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
                    // The first word names the channel and the rest are its references, kept
                    // unresolved, as what they name may be defined further on.
                    s.patterns.back().lines.push_back({w[0], {w.begin() + 1, w.end()}});
                    break;
                case BLOCK_ORDER:
                    s.order.insert(s.order.end(), w.begin(), w.end());
                    break;
                }
            }
        }
    }
    if (s.channels.empty())
        return fail(error, word{"", &sources.front().name, 1}, "no 'channels' line");
    if (!have_order)
        return fail(error, word{"", &sources.front().name, 1}, "no 'order' line");
    return true;
}
