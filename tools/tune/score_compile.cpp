// Compiles the score's definitions into the module: kits, phrases, patterns, the order list and
// the synthesized instruments.
#include "tools/tune/score_defs.h"

#include <algorithm>
#include <cctype>
#include <map>

namespace
{

// Without an @NOTE in the score the entry keeps note 49, the number parse_note gives C-4: 4 * 12 +
// 0 + 1.
struct kit_entry {
    int instrument = 0; // 1-based
    int note = 49;      // C-4: a drum sample sounds as made there
};

// The letters of one kit and what each plays; compiling keeps one such map per kit, in order.
using kit_keys = std::map<char, kit_entry>;

// EMPTY and HOLD both write no note; they differ after a chord, where HOLD keeps the arpeggio
// running and EMPTY ends it.
enum step_kind { STEP_EMPTY, STEP_HOLD, STEP_OFF, STEP_NOTE, STEP_CHORD };

// One row of a channel before it becomes a cell. A chord holds the root's pitch class until a
// pattern places it in the phrase's octave.
struct step {
    step_kind kind = STEP_EMPTY;
    int note = 0;
    int arpeggio = 0;
    int instrument = 0;
    // -1 means no volume was written, since 0 is a valid volume.
    int volume = -1;
    // -1 stands for no effect because effect 0 is a real one, the arpeggio.
    int effect = -1, param = 0;
    bool fixed_pitch = false; // drums ignore transposition
    // Set for chords: the bottom of the twelve-note range in which expand_ref places the root.
    int lowest = 0;
};

// Semitones above C, or -1 for anything but the capitals A to G; parse_chord and parse_note both
// rely on the -1.
int semitone_of(char letter)
{
    static const int table[] = {9, 11, 0, 2, 4, 5, 7}; // A B C D E F G
    return letter >= 'A' && letter <= 'G' ? table[letter - 'A'] : -1;
}

// "Am", "F", "C#sus4": pitch class of the root and the arpeggio's two upper intervals.
bool parse_chord(const std::string &s, int &root, int &arpeggio)
{
    // The high digit is the middle note and the low digit the top one, in semitones above the
    // root: 0x47 is +4 and +7, a major chord, and 0x7C is the fifth and the octave.
    static const std::pair<const char *, int> qualities[] = {
        {"", 0x47},  {"m", 0x37},   {"sus4", 0x57}, {"sus2", 0x27},
        {"5", 0x7C}, {"dim", 0x36}, {"aug", 0x48},
    };
    if (s.empty() || semitone_of(s[0]) < 0)
        return false;
    std::size_t at = 1;
    root = semitone_of(s[0]);
    if (s.size() > 1 && s[1] == '#') {
        // The modulo wraps B# round to pitch class 0.
        root = (root + 1) % 12;
        at = 2;
    }
    for (const auto &q : qualities) {
        // The whole remainder must match, so the empty quality accepts a bare root and nothing
        // longer, and the order of the table does not matter.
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
    const std::string &s = token.text;
    std::size_t i = from;
    // Modifiers may follow one another in any order, as in "v40!A0F"; when one kind is repeated,
    // the last wins.
    while (i < s.size()) {
        if (s[i] == 'v') {
            std::size_t j = i + 1;
            while (j < s.size() && s[j] >= '0' && s[j] <= '9')
                ++j;
            int v = 0;
            if (!to_int(s.substr(i + 1, j - i - 1), v) || v > 64)
                return fail(error, token, "volume in '" + s + "' must be 0 to 64");
            out.volume = v;
            i = j;
        } else if (s[i] == '!') {
            // Checked before the three characters after '!' are read, so a short tail is reported
            // rather than indexed past its end.
            if (i + 4 > s.size())
                return fail(error, token, "effect in '" + s + "' must look like !A0F");
            char e = s[i + 1];
            int effect =
                e >= '0' && e <= '9' ? e - '0' : (e >= 'A' && e <= 'Z' ? e - 'A' + 10 : -1);
            int hi = hex_digit(s[i + 2]), lo = hex_digit(s[i + 3]);
            if (effect < 0 || hi < 0 || lo < 0)
                return fail(error, token, "effect in '" + s + "' must look like !A0F");
            out.effect = effect;
            // "!A0F" ends up as effect 10 with parameter 0 * 16 + 15 = 15.
            out.param = hi * 16 + lo;
            i += 4;
        } else {
            return fail(error, token, "cannot read '" + s + "'");
        }
    }
    return true;
}

// Letters, digits and underscores, not starting with a digit or underscore. This keeps names apart
// from the '+', '-', '*' and leading '_' that expand_ref reads as operators, and from the '@' of
// kit entries.
bool is_name(const std::string &s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    return !(s[0] >= '0' && s[0] <= '9') && s[0] != '_';
}

// Returns the index of the first definition with that name, or -1. Callers use the index across
// parallel lists, so compiled lists must keep the order of the definitions.
template <typename T> int find_named(const std::vector<T> &defs, const std::string &name)
{
    for (std::size_t i = 0; i < defs.size(); ++i)
        if (defs[i].name.text == name)
            return int(i);
    return -1;
}

template <typename T> bool check_names(const std::vector<T> &defs, std::string &error)
{
    for (std::size_t i = 0; i < defs.size(); ++i) {
        if (!is_name(defs[i].name.text))
            return fail(error, defs[i].name, "'" + defs[i].name.text + "' is not a plain name");
        // The search stops at the first match, so a later duplicate finds an index other than its
        // own.
        if (find_named(defs, defs[i].name.text) != int(i))
            return fail(error, defs[i].name, "'" + defs[i].name.text + "' is defined twice");
    }
    return true;
}

bool resolve_kits(const score &s, std::vector<kit_keys> &kits, std::string &error)
{
    // Kit k of the score fills map k, so an index found in s.kits also selects the resolved
    // letters.
    kits.assign(s.kits.size(), {});
    for (std::size_t k = 0; k < s.kits.size(); ++k) {
        kit_keys &keys = kits[k];
        for (const word &e : s.kits[k].entries) {
            std::size_t at = e.text.find('@');
            // The size test comes first because it guards the reads of characters 0 and 1. An '@'
            // before position 3 would leave the instrument name empty; when there is none, npos
            // passes the test.
            if (e.text.size() < 3 || e.text[1] != '=' || at < 3 ||
                !std::isupper(static_cast<unsigned char>(e.text[0])))
                return fail(error, e, "a kit entry is LETTER=instrument[@NOTE], letter A-Z");
            // In "K=bd@C-4" the '@' is at 4, so two characters from position 2 give "bd".
            std::string target =
                e.text.substr(2, at == std::string::npos ? std::string::npos : at - 2);
            kit_entry entry;
            int index = find_named(s.instruments, target);
            if (index < 0)
                return fail(error, e, "no instrument '" + target + "'");
            entry.instrument = index + 1;
            if (at != std::string::npos && (entry.note = parse_note(e.text.substr(at + 1))) == 0)
                return fail(error, e, "'" + e.text.substr(at + 1) + "' is not a note");
            if (keys.count(e.text[0]))
                return fail(error, e, "letter " + e.text.substr(0, 1) + " is used twice");
            keys[e.text[0]] = entry;
        }
    }
    return true;
}

// Turns each token into one step, so a phrase has as many rows as tokens. Kits must be resolved
// first. Pitches stay untransposed here; expand_ref shifts them for each use.
bool compile_phrase(const score &s, const std::vector<kit_keys> &kits, const phrase_def &p,
                    std::vector<step> &steps, std::string &error)
{
    int kit = find_named(s.kits, p.voice.text);
    // Adding 1 gives the 1-based instrument number and turns "not found" into 0. If a kit has the
    // same name, the kit is used.
    int instrument = find_named(s.instruments, p.voice.text) + 1;
    if (kit < 0 && instrument == 0)
        return fail(error, p.voice, "no instrument or kit '" + p.voice.text + "'");
    if (p.tokens.empty())
        return fail(error, p.name, "phrase '" + p.name.text + "' has no rows");
    for (const word &t : p.tokens) {
        step st;
        // The head ends at the first 'v' or '!'. Notes, chords and kit letters contain neither, so
        // what follows can be handed to parse_modifiers.
        std::size_t head = t.text.find_first_of("v!");
        std::string h = t.text.substr(0, head);
        if (head == std::string::npos)
            head = t.text.size();
        int root = 0, arpeggio = 0;
        if (h == ".") {
            st.kind = STEP_HOLD;
        } else if (h == "^") {
            st.kind = STEP_OFF;
        } else if (kit >= 0) {
            // The length test keeps a longer head from matching by its first letter, and an empty
            // head from being looked up at all.
            auto found = h.size() == 1 ? kits[kit].find(h[0]) : kits[kit].end();
            if (found == kits[kit].end())
                return fail(error, t, "'" + h + "' is not a letter of kit '" + p.voice.text + "'");
            st.kind = STEP_NOTE;
            st.note = found->second.note;
            st.instrument = found->second.instrument;
            // The kit fixes the drum's pitch, so a transposed reference to this phrase leaves it
            // alone.
            st.fixed_pitch = true;
        } else if ((st.note = parse_note(h)) != 0) {
            st.kind = STEP_NOTE;
            st.instrument = instrument;
        } else if (parse_chord(h, root, arpeggio)) {
            st.kind = STEP_CHORD;
            st.note = root;
            st.arpeggio = arpeggio;
            st.instrument = instrument;
            st.lowest = p.lowest;
        } else {
            return fail(error, t, "'" + h + "' is not a note, chord, '.' or '^'");
        }
        // Runs for every kind of step, so a hold or a key-off can carry a volume or effect too.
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
    // The repeat is cut off before the sign is looked for: "name-4*2" becomes repeat 2, then shift
    // -4, then "name".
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
        // Every repeat starts with its own key-off, so "_8*2" is 16 rows with key-offs on rows 0
        // and 8.
        for (int r = 0; r < repeat; ++r)
            for (int i = 0; i < rows; ++i)
                out.push_back(step{i == 0 ? STEP_OFF : STEP_EMPTY});
        return true;
    }
    std::size_t sign = text.find_first_of("+-");
    if (sign != std::string::npos) {
        // A plus sign is skipped but a minus is kept, so that to_int reads the negative number.
        if (!to_int(text.substr(sign + (text[sign] == '+')), shift) || shift < -96 || shift > 96)
            return fail(error, ref, "a transposition is +N or -N semitones");
        text.erase(sign);
    }
    int index = find_named(s.phrases, text);
    if (index < 0)
        return fail(error, ref, "no phrase '" + text + "'");
    for (int r = 0; r < repeat; ++r) {
        // Each step is copied, so the shift starts from the phrase's own pitch on every repeat and
        // the compiled phrase stays unchanged for other references.
        for (step st : phrases[index]) {
            if (st.kind == STEP_NOTE && !st.fixed_pitch) {
                st.note += shift;
                if (st.note < 1 || st.note > 96)
                    return fail(error, ref,
                                "transposing '" + text + "' leaves the notes C-0 to B-7");
            } else if (st.kind == STEP_CHORD) {
                // The root goes to the first matching pitch at or above lowest. With lowest 46
                // (A-3), an A chord shifted by 5 has pitch 14 % 12 = 2 and bottom is 9, so the
                // note is 46 + (2 - 9 + 12) % 12 = 51, D-4. A shift of 12 therefore changes
                // nothing.
                int bottom = (st.lowest - 1) % 12;
                // The remainder of a negative sum is negative in C++, so 12 is added and the
                // modulo taken again: C shifted by -4 gives 8.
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

// Cells lie row by row with all channels side by side. The caller must pass no more steps than the
// pattern has rows, as nothing here checks it.
void write_channel(const std::vector<step> &steps, xm_pattern &pattern, int channels, int channel)
{
    // The chord is remembered within one pattern, so a hold at the top of the next pattern does
    // not resume its arpeggio.
    bool chord = false;
    int arpeggio = 0;
    for (std::size_t row = 0; row < steps.size(); ++row) {
        const step &st = steps[row];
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
            // 97 is the key-off in XM, just above the playable notes 1 to 96.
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
        // The XM volume column stores volumes from 0x10 up, leaving 0 for "nothing": v40 becomes
        // 0x38.
        if (st.volume >= 0)
            c.volume = std::uint8_t(0x10 + st.volume);
        // Comes after the arpeggio because a cell has one effect: a written effect replaces the
        // arpeggio on this row, and a following hold brings it back.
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
        // Counts rows already expanded, not references, so the fill can be inserted there once the
        // other lengths are known.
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
        // With 64 rows and 48 expanded, the fill is a key-off and 15 empty rows. If nothing is
        // missing it adds no row, and a channel that is too long fails the exact check below.
        int missing = s.rows - int(steps.size());
        if (fill_at != std::string::npos && missing > 0) {
            std::vector<step> rest(missing, step{STEP_EMPTY});
            rest[0].kind = STEP_OFF;
            steps.insert(steps.begin() + fill_at, rest.begin(), rest.end());
        }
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

// Notes count from 1 at C-0 to 96 at B-7, which leaves 0 free to mean "not a note".
int parse_note(const std::string &s)
{
    if (s.size() != 3 || (s[1] != '-' && s[1] != '#') || s[2] < '0' || s[2] > '7')
        return 0;
    int semi = semitone_of(s[0]);
    // E# and B# are refused, so those pitches are written as F and C.
    if (semi < 0 || (s[1] == '#' && (s[0] == 'E' || s[0] == 'B')))
        return 0;
    // "F#3" gives 3 * 12 + 5 + 1 + 1 = 43.
    return (s[2] - '0') * 12 + semi + (s[1] == '#') + 1;
}

bool compile_score(const std::vector<score_source> &sources, xm_module &module, std::string &error)
{
    if (sources.empty()) {
        error = "no score";
        return false;
    }
    score s;
    std::vector<kit_keys> kits;
    // The order matters: names are proved unique before resolve_kits and the later steps look
    // anything up, since a lookup would silently take the first of two.
    if (!read_score(sources, s, error) || !check_names(s.instruments, error) ||
        !check_names(s.kits, error) || !check_names(s.phrases, error) ||
        !check_names(s.patterns, error) || !resolve_kits(s, kits, error))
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
        // The cast keeps the comparison signed; a negative sustain point would otherwise turn into
        // a huge unsigned value and be refused.
        if (xm.volume_sustain_point >= int(xm.volume_envelope.size()))
            return fail(error, def.name, "the sustain point lies past the envelope");
        xm_instrument out = xm;
        out.name = def.name.text.substr(0, 22);
        out.sample = synthesize_sample(def.recipe);
        out.sample.name = out.name;
        out.sample.volume = std::uint8_t(def.volume);
        out.sample.panning = std::uint8_t(def.pan);
        // Instruments are added in score order, which makes the numbers stored in kits and steps
        // (index + 1) valid in the module.
        module.instruments.push_back(out);
    }

    // Phrases are compiled once, used or not, and before any pattern, since patterns copy their
    // steps by the same index.
    std::vector<std::vector<step>> phrases(s.phrases.size());
    for (std::size_t i = 0; i < s.phrases.size(); ++i)
        if (!compile_phrase(s, kits, s.phrases[i], phrases[i], error))
            return false;

    if (s.patterns.size() > 256)
        return fail(error, s.patterns[256].name, "at most 256 patterns");
    for (const pattern_def &def : s.patterns) {
        // Added empty and filled in place, so a pattern keeps its index in s.patterns, which the
        // order list refers to.
        module.patterns.push_back({});
        if (!compile_pattern(s, phrases, def, module.patterns.back(), error))
            return false;
    }

    int restart = -1;
    for (const word &w : s.order) {
        // "loop" marks a place and takes no position itself: in "intro loop verse" the restart is
        // 1, the position of verse.
        if (w.text == "loop") {
            if (restart >= 0)
                return fail(error, w, "'loop' is given twice in the order");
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
    // Catches a "loop" at the very end, where the restart equals the length. The cast matters here
    // too, as restart is -1 when there is no loop.
    if (restart >= int(module.orders.size()))
        return fail(error, s.order.back(), "'loop' must come before a pattern");
    // Without a "loop" the tune restarts from the beginning.
    module.restart_position = restart < 0 ? 0 : restart;
    return true;
}
