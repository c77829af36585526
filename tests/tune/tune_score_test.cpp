// The score compiler: what a score's rows become in the patterns, the tuning of the synthesized
// instruments, and the messages a faulty score gets.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "music/render.h"
#include "tools/tune/score.h"

namespace
{

bool compile(const std::string &text, xm_module &module, std::string &error)
{
    return compile_score({{"t.tune", text}}, module, error);
}

const char *const two_voices = R"(
channels keys drums
rows 8
instrument organ
    wave pulse
instrument boom
    wave drum
    tone 1 100 50 0.01 0.1
kit kit B=boom H=boom@G-5
phrase chords organ C-3
    Am . ^ G
phrase tune organ
    A-4v40 . E-5!A04 .
phrase beat kit
    B . H .
pattern one
    keys   chords+2 tune-12
    drums  beat+5 _
pattern two
    drums  _2 beat _2
order one loop two one
)";

TEST(tune_score, rows_become_cells)
{
    xm_module m;
    std::string error;
    ASSERT_TRUE(compile(two_voices, m, error)) << error;
    EXPECT_EQ(m.channels, 2);
    EXPECT_EQ(m.restart_position, 1);
    EXPECT_EQ(m.orders, (std::vector<int>{0, 1, 0}));
    ASSERT_EQ(m.patterns.size(), 2u);
    ASSERT_EQ(m.instruments.size(), 2u);
    auto cell = [&](int pattern, int row, int channel) {
        return m.patterns[pattern].cells[row * 2 + channel];
    };
    struct expected {
        int pattern, row, channel, note, instrument, volume, effect, param;
    };
    // Notes 1-based from C-0: A-4 is 58. Chord roots sit in the octave from the phrase's C-3.
    const expected table[] = {
        {0, 0, 0, 48, 1, 0, 0, 0x37},      // Am up two: Bm, at B-3
        {0, 1, 0, 0, 0, 0, 0, 0x37},       // a held chord keeps arpeggiating
        {0, 2, 0, 97, 0, 0, 0, 0},         // key off ends it
        {0, 3, 0, 46, 1, 0, 0, 0x47},      // G up two: A, wrapped down into the octave (A-3)
        {0, 4, 0, 46, 1, 0x10 + 40, 0, 0}, // A-4 down an octave, with its volume
        {0, 5, 0, 0, 0, 0, 0, 0},          // a held note writes nothing
        {0, 6, 0, 53, 1, 0, 0xA, 0x04},    // E-5 down an octave, with a volume slide
        {0, 0, 1, 49, 2, 0, 0, 0},         // drums ignore transposition: C-4
        {0, 2, 1, 68, 2, 0, 0, 0},         // ...or sit where the kit puts them
        {0, 4, 1, 97, 0, 0, 0, 0},         // "_" fills with silence
        {1, 0, 0, 97, 0, 0, 0, 0},         // a channel left out is keyed off
        {1, 0, 1, 97, 0, 0, 0, 0},         // a rest keys off
        {1, 2, 1, 49, 2, 0, 0, 0},
    };
    for (const expected &e : table) {
        xm_cell c = cell(e.pattern, e.row, e.channel);
        SCOPED_TRACE(testing::Message()
                     << "pattern " << e.pattern << " row " << e.row << " channel " << e.channel);
        EXPECT_EQ(c.note, e.note);
        EXPECT_EQ(c.instrument, e.instrument);
        EXPECT_EQ(c.volume, e.volume);
        EXPECT_EQ(c.effect, e.effect);
        EXPECT_EQ(c.param, e.param);
    }
}

// Counts upward zero crossings over one second of the left channel, after a settling moment.
int measured_hz(const xm_module &m)
{
    std::vector<std::uint8_t> bytes = xm_file_bytes(m);
    mod_render *render = open_mod_render(bytes.data(), bytes.size());
    if (!render)
        return -1;
    start_mod_render(render, m.channels, false);
    std::vector<std::int16_t> frames(2 * 2 * mod_sample_rate);
    render_mod_frames(render, frames.data(), 2 * mod_sample_rate, mod_max_volume);
    close_mod_render(render);
    int crossings = 0;
    for (int i = mod_sample_rate / 2; i < mod_sample_rate * 3 / 2; ++i)
        crossings += frames[2 * i - 2] < 0 && frames[2 * i] >= 0;
    return crossings;
}

TEST(tune_score, notes_sound_at_their_pitch_whatever_the_cycle_length)
{
    struct pitch_case {
        const char *wave;
        int cycle;
        const char *note;
        int hz;
    };
    const pitch_case cases[] = {
        {"sine", 16, "A-4", 440},  {"sine", 64, "A-4", 440},      {"sine", 1024, "A-2", 110},
        {"sine", 128, "C-5", 523}, {"triangle", 256, "E-3", 165},
    };
    for (const pitch_case &c : cases) {
        std::string score = std::string("channels a\nrows 64\ninstrument i\n wave ") + c.wave +
                            "\n cycle " + std::to_string(c.cycle) + "\nphrase p i\n " + c.note +
                            "\nphrase hold i\n .\npattern x\n a p hold*63\norder x\n";
        xm_module m;
        std::string error;
        ASSERT_TRUE(compile(score, m, error)) << error;
        SCOPED_TRACE(testing::Message() << c.wave << " cycle " << c.cycle << " " << c.note);
        EXPECT_NEAR(measured_hz(m), c.hz, 2);
    }
}

TEST(tune_score, faults_are_reported_with_their_line)
{
    const std::string head = "channels a\nrows 4\ninstrument i\n wave saw\n"; // lines 1-4
    struct fault {
        std::string body;
        std::string where_and_what;
    };
    const fault faults[] = {
        {"phrase p i\n A-4 . . .\npattern x\n a p p\norder x\n", "t.tune:8: channel 'a' of "
                                                                 "pattern 'x' has 8 rows"},
        {"phrase p i\n A-4 . H-4 .\npattern x\n a p\norder x\n", "t.tune:6: 'H-4' is not"},
        {"phrase p i\n A-4v65 . . .\npattern x\n a p\norder x\n", "t.tune:6: volume"},
        {"phrase p i\n A-4!Z . .\npattern x\n a p\norder x\n", "t.tune:6: effect"},
        {"phrase p i\n A-4 . . .\npattern x\n a q\norder x\n", "t.tune:8: no phrase 'q'"},
        {"phrase p i\n B-7 . . .\npattern x\n a p+1\norder x\n", "t.tune:8: transposing"},
        {"phrase p j\n A-4 . . .\npattern x\n a p\norder x\n", "t.tune:5: no instrument or kit"},
        {"kit k K=nothing\norder x\n", "t.tune:5: no instrument 'nothing'"},
        {"kit k K K=@C-4\norder x\n", "t.tune:5: a kit entry is"},
        {"instrument i\n wave saw\norder x\n", "t.tune:5: 'i' is defined twice"},
        {"pattern x\n b _\norder x\n", "t.tune:6: no channel 'b'"},
        {"pattern x\norder x loop\n", "t.tune:6: 'loop' must come before"},
        {"pattern x\norder y\n", "t.tune:6: no pattern 'y'"},
        {" cycle 48\norder x\n", "t.tune:5: a cycle must be a power of two"},
        {" envelope 0:10 0:20\norder x\n", "t.tune:5: envelope ticks must rise"},
        {" pan 300\norder x\n", "t.tune:5: '300' must be a whole number from 0 to 255"},
        {" width 0.2 1.5\norder x\n", "t.tune:5: '1.5' must be a number from 0 to 1"},
        {" vibrato 16 1 1\norder x\n", "t.tune:5: vibrato depth goes to 15"},
        {" shine 3\norder x\n", "t.tune:5: unknown instrument setting 'shine'"},
        {" sustain 2\n envelope 0:10 5:20\norder x\n", "t.tune:3: the sustain point"},
        {"tempo 125\n", "t.tune:5: 'tempo' takes 2 values"},
        {"pattern x\n", "t.tune:1: no 'order' line"},
    };
    for (const fault &f : faults) {
        xm_module m;
        std::string error;
        EXPECT_FALSE(compile(head + f.body, m, error)) << f.body;
        EXPECT_EQ(error.find(f.where_and_what), 0u) << f.body << "\ngot: " << error;
    }
}

} // namespace
