// The XM writer, read back by libopenmpt: header, orders, packed cells, samples and refusals.
#include "tests/music/tunes.h"
#include "tools/xm/xm_writer.h"

#include <libopenmpt/libopenmpt.h>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

namespace
{

// Checks the XM writer against an independent reader: modules start as tone_tune fixtures, are
// changed, written by xm_file_bytes and opened again by libopenmpt. One test compares the header,
// orders and cells with what was put in, then plays across the restart position. Another renders a
// second of sound for each instrument setting and measures its pitch and level. The last breaks
// one rule of the format at a time and expects no bytes at all.
struct module_closer {
    void operator()(openmpt_module *module) const { openmpt_module_destroy(module); }
};
using module_ptr = std::unique_ptr<openmpt_module, module_closer>;

// Gives null if libopenmpt cannot open the bytes, so callers test the result first. The bytes may
// go at return, since libopenmpt does not need the file data once the module is built.
module_ptr read_back(const xm_module &module)
{
    const std::vector<std::uint8_t> bytes = xm_file_bytes(module);
    return module_ptr(openmpt_module_create_from_memory2(
        bytes.data(), bytes.size(), openmpt_log_func_silent, nullptr, openmpt_error_func_ignore,
        nullptr, nullptr, nullptr, nullptr));
}

// Values come back in libopenmpt's own numbering, which differs from the XM cell's for notes,
// volumes and effects.
int command(openmpt_module *module, int pattern, int row, int channel, int which)
{
    return openmpt_module_get_pattern_row_channel_command(module, pattern, row, channel, which);
}

TEST(XmWriter, HeaderOrdersAndPackedCellsReadBack)
{
    // Pattern n starts its note on channel n, so the patterns can be told apart.
    xm_module module = tone_tune(6, {{{0}}, {{1}}, {{2}}});
    module.name = "round trip";
    module.speed = 3;
    module.bpm = 150;
    // Four orders over three patterns, out of sequence and with one repeated, so neither the count
    // nor the numbers can be mistaken for those of the patterns.
    module.orders = {2, 0, 1, 0};
    module.restart_position = 1;
    module.patterns[1].rows = 1;
    // The cell count must match rows times channels or the writer refuses the module; row 0 keeps
    // its note.
    module.patterns[1].cells.resize(6);
    // 256 rows is the most the writer takes.
    module.patterns[2].rows = 256;
    module.patterns[2].cells.resize(256 * 6);
    // An instrument without sample data must still be counted, but adds no sample: two instruments
    // and one sample are expected below.
    xm_instrument silent;
    silent.name = "no sample";
    module.instruments.push_back(silent);

    // Every field, a key off, and cells with one field each, the last row of a long pattern.
    xm_cell *cells = &module.patterns[2].cells[255 * 6];
    // The fields are note, instrument, volume, effect and parameter. Volume column values start at
    // 0x10 for volume 0, so 0x30 reads back as 0x20 and 0x50 as 0x40, the full 64.
    cells[0] = {61, 2, 0x30, 0x0c, 0x20};
    cells[1] = {97, 0, 0, 0, 0};
    cells[2] = {0, 0, 0x50, 0, 0};
    // A parameter without an effect must survive packing too, as effect 0 with a parameter is an
    // arpeggio.
    cells[3] = {0, 0, 0, 0, 0x37};
    cells[4] = {0, 1, 0, 0, 0};
    // 96 is the highest note; 97 is already key off.
    cells[5] = {96, 0, 0, 0, 0};

    module_ptr read = read_back(module);
    ASSERT_TRUE(read);
    openmpt_module *m = read.get();
    EXPECT_STREQ(openmpt_module_get_metadata(m, "type"), "xm");
    EXPECT_STREQ(openmpt_module_get_metadata(m, "title"), "round trip");
    EXPECT_EQ(openmpt_module_get_num_channels(m), 6);
    // Nothing has been played yet, so these are the header's starting speed and tempo.
    EXPECT_EQ(openmpt_module_get_current_speed(m), 3);
    EXPECT_EQ(openmpt_module_get_current_tempo(m), 150);
    ASSERT_EQ(openmpt_module_get_num_orders(m), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(openmpt_module_get_order_pattern(m, i), module.orders[i]);
    ASSERT_EQ(openmpt_module_get_num_patterns(m), 3);
    EXPECT_EQ(openmpt_module_get_pattern_num_rows(m, 0), 16);
    EXPECT_EQ(openmpt_module_get_pattern_num_rows(m, 1), 1);
    EXPECT_EQ(openmpt_module_get_pattern_num_rows(m, 2), 256);
    EXPECT_EQ(openmpt_module_get_num_instruments(m), 2);
    EXPECT_EQ(openmpt_module_get_num_samples(m), 1);

    // libopenmpt numbers notes one octave above FastTracker's and keeps key off as 255.
    EXPECT_EQ(command(m, 0, 0, 0, OPENMPT_MODULE_COMMAND_NOTE), 49 + 12);
    EXPECT_EQ(command(m, 0, 0, 0, OPENMPT_MODULE_COMMAND_INSTRUMENT), 1);
    // The empty neighbour shows that the note did not spill into the next cell.
    EXPECT_EQ(command(m, 0, 0, 1, OPENMPT_MODULE_COMMAND_NOTE), 0);
    struct cell_case {
        int channel, note, instrument, volume, parameter;
    };
    const cell_case expected[] = {
        {0, 61 + 12, 2, 0x20, 0x20}, {1, 255, 0, 0, 0}, {2, 0, 0, 0x40, 0},
        {3, 0, 0, 0, 0x37},          {4, 0, 1, 0, 0},   {5, 96 + 12, 0, 0, 0},
    };
    for (const cell_case &c : expected) {
        SCOPED_TRACE(c.channel);
        EXPECT_EQ(command(m, 2, 255, c.channel, OPENMPT_MODULE_COMMAND_NOTE), c.note);
        EXPECT_EQ(command(m, 2, 255, c.channel, OPENMPT_MODULE_COMMAND_INSTRUMENT), c.instrument);
        EXPECT_EQ(command(m, 2, 255, c.channel, OPENMPT_MODULE_COMMAND_VOLUME), c.volume);
        EXPECT_EQ(command(m, 2, 255, c.channel, OPENMPT_MODULE_COMMAND_PARAMETER), c.parameter);
    }
    // libopenmpt renumbers effects, so only the presence of one is checked.
    EXPECT_NE(command(m, 2, 255, 0, OPENMPT_MODULE_COMMAND_EFFECT), 0);
    // The row before is still empty, so the packed cells of the long pattern did not slip by a
    // row.
    EXPECT_EQ(command(m, 2, 254, 0, OPENMPT_MODULE_COMMAND_NOTE), 0);

    // Looping play goes on at the restart position after the last order: from the start of
    // order 3 (pattern 0: 16 rows of 50 ms), 1.025 s on is in row 4 of order 1. Every other
    // position lands elsewhere (order 0 plays pattern 2, order 2 leads back to order 3).
    openmpt_module_set_repeat_count(m, -1);
    openmpt_module_set_position_order_row(m, 3, 0);
    // 1.025 s less the 0.8 s of order 3 leaves 0.225 s, or four and a half rows of 50 ms: the
    // render stops in the middle of row 4, clear of both its edges.
    const std::size_t frames = 44100 + 44100 / 40;
    std::vector<std::int16_t> sound(2 * frames);
    openmpt_module_read_interleaved_stereo(m, 44100, frames, sound.data());
    EXPECT_EQ(openmpt_module_get_current_order(m), 1);
    EXPECT_EQ(openmpt_module_get_current_row(m), 4);

    // A long order list: the header grows to hold it, and the patterns still follow it.
    module.long_order_list = true;
    module.orders.clear();
    for (int i = 0; i < 300; ++i)
        module.orders.push_back(i % 3);
    module_ptr long_list = read_back(module);
    ASSERT_TRUE(long_list);
    ASSERT_EQ(openmpt_module_get_num_orders(long_list.get()), 300);
    // 299 % 3 is 2.
    EXPECT_EQ(openmpt_module_get_order_pattern(long_list.get(), 299), 2);
    EXPECT_EQ(openmpt_module_get_pattern_num_rows(long_list.get(), 2), 256);
}

// Level of the rendered left channel over [from, from + length) seconds, and the share of it
// that is a sine at frequency (Goertzel): near 1 for a clean tone at that pitch.
struct tone_measure {
    // In 16-bit sample units.
    double rms;
    double purity;
};

// Runs the Goertzel recurrence over the left channel and compares the power found at frequency
// with the total. The range must lie inside the recording and hold at least one frame, since both
// results divide by count. Silence gives a purity of 0 instead of a division by zero.
tone_measure measure(const std::vector<std::int16_t> &stereo, double from, double length,
                     double frequency)
{
    const int rate = 44100;
    const std::size_t first = std::size_t(from * rate), count = std::size_t(length * rate);
    double energy = 0, s1 = 0, s2 = 0;
    const double coefficient = 2 * std::cos(2 * M_PI * frequency / rate);
    for (std::size_t i = first; i < first + count; ++i) {
        const double x = stereo[2 * i];
        energy += x * x;
        const double s0 = x + coefficient * s1 - s2;
        // s2 must take the old s1 before s1 is overwritten.
        s2 = s1;
        s1 = s0;
    }
    const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
    // A sine of amplitude A gives a magnitude of about A * count / 2. With A = 1000 over 2205
    // frames that is 1102500, which this turns back into 1000.
    const double amplitude = 2 * std::sqrt(power) / count;
    const double rms = std::sqrt(energy / count);
    // A sine's mean square is half its squared amplitude, so the ratio is 1 when nothing else
    // sounds.
    return {rms, rms > 0 ? amplitude * amplitude / 2 / (rms * rms) : 0};
}

// The result has 44100 stereo frames in every case; if the module cannot be read they stay zero.
std::vector<std::int16_t> render_second(const xm_module &module)
{
    module_ptr read = read_back(module);
    std::vector<std::int16_t> out(2 * 44100);
    if (read)
        openmpt_module_read_interleaved_stereo(read.get(), 44100, 44100, out.data());
    return out;
}

TEST(XmWriter, SamplesSoundAsWritten)
{
    // The tone is a 32-frame sine cycle: 8363 / 32 Hz at C-4. The pitch is measured over 50 ms,
    // within the sample's first pass (61 ms), before a ping-pong loop first turns.
    const double c4 = 8363.0 / 32;
    // Levels are compared with this unchanged tone, so libopenmpt's own mixing gain cancels out.
    const tone_measure reference = measure(render_second(tone_tune(1, {{{0}}})), 0.005, 0.05, c4);
    // Also rules out a silent reference, by whose level the cases divide.
    ASSERT_GT(reference.purity, 0.9);

    struct sample_case {
        const char *name;
        std::function<void(xm_instrument &)> change;
        double frequency;   // 0: not checked
        double level;       // early level relative to the plain tone
        bool sounding_late; // still sounding at 0.7 s
    };
    const sample_case cases[] = {
        {"plain looped tone", [](xm_instrument &) {}, c4, 1.0, true},
        {"relative note +12", [](xm_instrument &i) { i.sample.relative_note = 12; }, 2 * c4, 1.0,
         true},
        {"relative note -12", [](xm_instrument &i) { i.sample.relative_note = -12; }, c4 / 2, 1.0,
         true},
        {"sample volume 32", [](xm_instrument &i) { i.sample.volume = 32; }, c4, 0.5, true},
        {"ping-pong loop", [](xm_instrument &i) { i.sample.loop = XM_LOOP_PINGPONG; }, c4, 1.0,
         true},
        {"no loop",
         [](xm_instrument &i) {
             // The 512 frames then play once and end after about 61 ms.
             i.sample.loop = XM_LOOP_NONE;
             i.sample.loop_length = 0;
         },
         0, 0, false},
        {"envelope decaying in 10 ticks",
         [](xm_instrument &i) {
             // A tick is 20 ms at the default 125 bpm, so the level reaches 0 after 0.2 s although
             // the sample goes on looping.
             i.volume_envelope = {{0, 64}, {10, 0}};
         },
         0, 0, false},
        {"envelope held at its sustain point",
         [](xm_instrument &i) {
             i.volume_envelope = {{0, 64}, {10, 16}, {20, 0}};
             // Points count from 0, so the held note stays at {10, 16}, a quarter of full level.
             // Unheld it would be silent from tick 20, 0.4 s in, well before the late measurement.
             i.volume_sustain_point = 1;
         },
         0, 0, true},
    };
    for (const sample_case &c : cases) {
        SCOPED_TRACE(c.name);
        xm_module module = tone_tune(1, {{{0}}});
        c.change(module.instruments[0]);
        const std::vector<std::int16_t> frames = render_second(module);
        if (c.frequency > 0) {
            const tone_measure early = measure(frames, 0.005, 0.05, c.frequency);
            // Measuring at the expected pitch makes a wrong one fail: a tone an octave off has
            // almost no power there.
            EXPECT_GT(early.purity, 0.9);
            EXPECT_NEAR(early.rms / reference.rms, c.level, 0.03);
        }
        // Only the level of this measurement is used, so c4 serves for cases of any pitch.
        const tone_measure late = measure(frames, 0.7, 0.1, c4);
        if (c.sounding_late)
            EXPECT_GT(late.rms, 100);
        else
            EXPECT_LT(late.rms, 1);
    }
}

TEST(XmWriter, RefusesModulesTheFormatCannotHold)
{
    // Two patterns, two orders and one instrument, so restart position 2, pattern 2 and instrument
    // 2 below are each the first invalid value.
    const xm_module valid = tone_tune(4, {{{0}}, {{1}}});
    // The unchanged module must be accepted, or the refusals below would prove nothing about the
    // single change.
    ASSERT_FALSE(xm_file_bytes(valid).empty());

    struct refusal {
        const char *name;
        std::function<void(xm_module &)> change;
    };
    // Most cases step just past a limit. The last one moves the loop start to 1 while its length
    // stays 512, so it ends at 513, one frame beyond the sample.
    const refusal cases[] = {
        {"no channels", [](xm_module &m) { m.channels = 0; }},
        {"33 channels", [](xm_module &m) { m.channels = 33; }},
        {"no orders", [](xm_module &m) { m.orders.clear(); }},
        {"257 orders", [](xm_module &m) { m.orders.assign(257, 0); }},
        {"65536 orders in a long list",
         [](xm_module &m) {
             m.long_order_list = true;
             // One more than a 16-bit count can hold. The flag lifts the 256-order limit, so it is
             // this larger limit that refuses.
             m.orders.assign(65536, 0);
         }},
        {"restart past the orders", [](xm_module &m) { m.restart_position = 2; }},
        {"order naming no pattern", [](xm_module &m) { m.orders[1] = 2; }},
        {"speed 0", [](xm_module &m) { m.speed = 0; }},
        {"speed 32", [](xm_module &m) { m.speed = 32; }},
        {"bpm 31", [](xm_module &m) { m.bpm = 31; }},
        {"bpm 256", [](xm_module &m) { m.bpm = 256; }},
        {"no patterns", [](xm_module &m) { m.patterns.clear(), m.orders = {0}; }},
        {"pattern of 0 rows", [](xm_module &m) { m.patterns[0].rows = 0; }},
        {"pattern of 257 rows", [](xm_module &m) { m.patterns[0].rows = 257; }},
        {"cells missing", [](xm_module &m) { m.patterns[0].cells.pop_back(); }},
        {"note 98", [](xm_module &m) { m.patterns[0].cells[5].note = 98; }},
        {"instrument past the last", [](xm_module &m) { m.patterns[0].cells[5].instrument = 2; }},
        {"129 instruments", [](xm_module &m) { m.instruments.resize(129); }},
        {"13 envelope points",
         [](xm_module &m) {
             // Ticks rise and values are in range, so only the number of points is wrong.
             for (std::uint16_t t = 0; t < 13; ++t)
                 m.instruments[0].volume_envelope.push_back({t, 32});
         }},
        {"envelope ticks not rising",
         [](xm_module &m) {
             // Equal ticks are refused too: each must be greater than the one before.
             m.instruments[0].volume_envelope = {{0, 64}, {0, 32}};
         }},
        {"envelope value 65",
         [](xm_module &m) {
             m.instruments[0].volume_envelope = {{0, 65}};
         }},
        {"sustain past the envelope",
         [](xm_module &m) {
             m.instruments[0].volume_envelope = {{0, 64}};
             // With a single point the only valid index is 0.
             m.instruments[0].volume_sustain_point = 1;
         }},
        {"envelope loop without end",
         [](xm_module &m) {
             m.instruments[0].volume_envelope = {{0, 64}, {4, 32}};
             // Only the start of the loop is set.
             m.instruments[0].volume_loop_start = 0;
         }},
        {"sample volume 65", [](xm_module &m) { m.instruments[0].sample.volume = 65; }},
        {"empty loop", [](xm_module &m) { m.instruments[0].sample.loop_length = 0; }},
        {"loop past the sample end", [](xm_module &m) { m.instruments[0].sample.loop_start = 1; }},
    };
    for (const refusal &c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps the changes from piling up.
        xm_module module = valid;
        c.change(module);
        // An empty result is how the writer reports a refusal.
        EXPECT_TRUE(xm_file_bytes(module).empty());
        EXPECT_FALSE(write_xm_file(module, "/nonexistent-dir/never-written.xm"));
    }
    // The module is valid here, so the failure comes from the folder that does not exist.
    EXPECT_FALSE(write_xm_file(valid, "/nonexistent-dir/tune.xm"));
}

} // namespace
