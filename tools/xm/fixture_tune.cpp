// The stand-in tune: a short looping 4-channel XM (lead, bass, arpeggio, drums), built in code.
#include "tools/xm/fixture_tune.h"

#include <cmath>

namespace
{

const double pi = 3.14159265358979323846;
const int rows = 16;
const int channels = 4;

// An XM sample played at C-4 runs at 8363 frames a second, so a 32-frame cycle sounds at
// about middle C; eight cycles make a loop long enough for smooth interpolation.
const int cycle = 32;
const int cycles = 8;

enum { LEAD = 1, BASS = 2, PLUCK = 3, KICK = 4, HAT = 5 };
enum { C = 0, D = 2, E = 4, F = 5, G = 7, A = 9, B = 11 };

std::uint8_t note(int pitch, int octave)
{
    return static_cast<std::uint8_t>(octave * 12 + pitch + 1);
}

xm_sample looped_wave(const char *name, double (*shape)(double), double level)
{
    xm_sample sample;
    sample.name = name;
    for (int i = 0; i < cycle * cycles; ++i)
        sample.data.push_back(
            static_cast<std::int16_t>(level * 32767 * shape(double(i % cycle) / cycle)));
    sample.loop = XM_LOOP_FORWARD;
    sample.loop_length = cycle * cycles;
    return sample;
}

double soft_lead(double t)
{
    return 0.8 * std::sin(2 * pi * t) + 0.2 * std::sin(6 * pi * t);
}
double triangle(double t)
{
    return t < 0.5 ? 4 * t - 1 : 3 - 4 * t;
}
double pulse(double t)
{
    return 0.6 * std::sin(2 * pi * t) + 0.3 * std::sin(4 * pi * t);
}

// Drums are one-shot samples made for playing at C-5, where they run at 16726 frames a second.
xm_sample drum(const char *name, bool noise)
{
    xm_sample sample;
    sample.name = name;
    const double rate = 16726;
    const int length = noise ? 1200 : 3000;
    std::uint32_t seed = 12345; // a fixed noise source, so every build writes the same file
    double phase = 0;
    for (int i = 0; i < length; ++i) {
        const double t = i / rate;
        double value;
        if (noise) {
            seed = seed * 1103515245u + 12345u;
            value = ((seed >> 16) & 0x7fff) / 16383.5 - 1.0;
            value *= std::exp(-t * 60);
        } else {
            phase += 2 * pi * (50 + 120 * std::exp(-t * 30)) / rate;
            value = std::sin(phase) * std::exp(-t * 12);
        }
        sample.data.push_back(static_cast<std::int16_t>(value * 30000));
    }
    return sample;
}

xm_instrument instrument(const char *name, xm_sample sample,
                         std::vector<xm_envelope_point> envelope, int sustain, int fadeout)
{
    xm_instrument result;
    result.name = name;
    result.sample = std::move(sample);
    result.volume_envelope = std::move(envelope);
    result.volume_sustain_point = sustain;
    result.fadeout = static_cast<std::uint16_t>(fadeout);
    return result;
}

// One chord per half pattern: the bass root and the three arpeggio notes.
struct chord {
    int root;
    int tones[3];
};

// A pattern of two chords, a melody (one entry per row, 0 holds, 97 releases) and a drum line.
struct pattern_plan {
    chord chords[2];
    std::uint8_t melody[rows];
    const char *drums; // one letter per row: k kick, h hat, . rest
};

xm_pattern make_pattern(const pattern_plan &plan)
{
    xm_pattern pattern;
    pattern.rows = rows;
    pattern.cells.resize(rows * channels);
    for (int row = 0; row < rows; ++row) {
        xm_cell *cells = &pattern.cells[row * channels];
        const chord &harmony = plan.chords[row / (rows / 2)];
        if (plan.melody[row] != 0) {
            cells[0].note = plan.melody[row];
            cells[0].instrument = plan.melody[row] == 97 ? 0 : LEAD;
        }
        if (row % 4 == 0) {
            cells[1].note = note(harmony.root, 2 + (row % 8 == 4));
            cells[1].instrument = BASS;
        }
        cells[2].note = note(harmony.tones[row % 3], 4);
        cells[2].instrument = PLUCK;
        cells[2].volume = 0x10 + (row % 2 ? 20 : 32);
        if (plan.drums[row] != '.') {
            cells[3].note = note(C, 5);
            cells[3].instrument = plan.drums[row] == 'k' ? KICK : HAT;
        }
    }
    return pattern;
}

} // namespace

xm_module fixture_tune()
{
    xm_module module;
    module.name = "zib fixture";
    module.channels = channels;
    module.speed = 6;
    module.bpm = 125;
    // The intro plays once; the loop goes back to the second order.
    module.orders = {0, 1, 2};
    module.restart_position = 1;

    const chord am = {A, {A, C, E}}, f = {F, {F, A, C}}, c = {C, {C, E, G}}, g = {G, {G, B, D}};
    const std::uint8_t off = 97;
    const pattern_plan plans[] = {
        {{am, f}, {}, "........k...k.hh"},
        {{am, f},
         {note(E, 5), 0, note(D, 5), note(C, 5), note(A, 4), 0, 0, off, note(F, 4), note(A, 4),
          note(C, 5), 0, note(D, 5), 0, note(C, 5), off},
         "k.h.k.h.k.h.k.hh"},
        {{c, g},
         {note(G, 4), 0, note(C, 5), note(E, 5), note(G, 5), 0, note(E, 5), off, note(D, 5), 0,
          note(B, 4), 0, note(G, 4), 0, 0, off},
         "k.h.k.h.k.h.kkhh"},
    };
    for (const pattern_plan &plan : plans)
        module.patterns.push_back(make_pattern(plan));

    module.instruments = {
        instrument("lead", looped_wave("lead", soft_lead, 0.7),
                   {{0, 0}, {4, 64}, {20, 40}, {60, 30}}, 2, 1200),
        instrument("bass", looped_wave("bass", triangle, 0.9), {{0, 64}, {30, 40}}, 1, 2000),
        instrument("pluck", looped_wave("pluck", pulse, 0.5), {{0, 64}, {8, 20}, {30, 0}}, -1, 0),
        instrument("kick", drum("kick", false), {}, -1, 0),
        instrument("hat", drum("hat", true), {}, -1, 0),
    };
    module.instruments[4].sample.volume = 28;
    return module;
}
