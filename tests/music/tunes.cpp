// Small fixture modules for the music tests, built in code with the project's XM writer.
#include "tests/music/tunes.h"

#include <cmath>

// Builds the music tests' tunes in memory. tone_tune fills an xm_module with one looped sine
// instrument and a list of 16-row patterns, for callers to turn into bytes with the XM writer, and
// slow_scan_tune reshapes such a tune into a very long list of one-row orders. protracker_bytes
// does not use the writer: it lays out a finished file byte by byte.
xm_instrument tone_instrument()
{
    // 16 cycles of 32 frames: about 261 Hz at C-4, where a sample runs at 8363 frames a second.
    xm_instrument instrument;
    instrument.name = "tone";
    for (int i = 0; i < 512; ++i)
        instrument.sample.data.push_back(
            static_cast<std::int16_t>(20000 * std::sin(2 * 3.14159265358979 * i / 32)));
    instrument.sample.loop = XM_LOOP_FORWARD;
    // The loop spans all 512 frames, a whole number of cycles, so the wave meets itself without a
    // step.
    instrument.sample.loop_length = 512;
    return instrument;
}

xm_module tone_tune(int channels, const std::vector<fixture_pattern> &patterns,
                    int restart_position)
{
    xm_module module;
    module.name = "fixture";
    module.channels = channels;
    module.restart_position = restart_position;
    module.instruments.push_back(tone_instrument());
    for (const fixture_pattern &plan : patterns) {
        xm_pattern pattern;
        pattern.rows = 16;
        pattern.cells.resize(16 * channels);
        for (int channel : plan.note_channels) {
            // Cells lie row by row, so a channel number alone indexes row 0; it must be below
            // channels.
            xm_cell &cell = pattern.cells[channel];
            // 49 is C-4 and 97 is key off. Instruments count from 1, and 0 leaves the field empty.
            cell.note = plan.release ? 97 : 49;
            cell.instrument = plan.release ? 0 : 1;
        }
        module.orders.push_back(static_cast<int>(module.patterns.size()));
        module.patterns.push_back(pattern);
    }
    return module;
}

xm_module slow_scan_tune()
{
    xm_module module = tone_tune(4, {{{0}}, {{}}});
    for (xm_pattern &pattern : module.patterns) {
        pattern.rows = 1;
        pattern.cells.resize(4);
    }
    // Effect 0x0b jumps to the order in its parameter, here 0.
    module.patterns[1].cells[0] = {0, 0, 0, 0x0b, 0x00};
    // Without this flag the writer refuses more than 256 orders.
    module.long_order_list = true;
    module.orders.clear();
    for (int i = 0; i < 65000; ++i)
        module.orders.push_back(i % 2);
    return module;
}

namespace
{

void put_be16(std::vector<std::uint8_t> &out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value & 0xff));
}

} // namespace

// The parts follow each other with no offsets stored: 1084 bytes of header, 1024 of pattern, 1024
// of sample.
std::vector<std::uint8_t> protracker_bytes()
{
    const int sample_frames = 1024;       // 8-bit, looped whole
    std::vector<std::uint8_t> out(20, 0); // title
    for (int sample = 0; sample < 31; ++sample) {
        out.insert(out.end(), 22, 0); // name
        const bool used = sample == 0;
        put_be16(out, used ? sample_frames / 2 : 0); // length in words
        out.push_back(0);                            // finetune
        out.push_back(used ? 64 : 0);                // volume
        put_be16(out, 0);                            // loop start in words
        put_be16(out, used ? sample_frames / 2 : 1); // loop length in words; 1 means none
    }
    out.push_back(1);   // song length
    out.push_back(127); // unused restart byte
    out.insert(out.end(), 128, 0);
    for (char c : std::string("M.K."))
        out.push_back(static_cast<std::uint8_t>(c));
    for (int row = 0; row < 64; ++row) {
        for (int channel = 0; channel < 4; ++channel) {
            const bool note = row == 0 && channel == 0;
            const unsigned period = note ? 428 : 0; // C-2 in ProTracker's table
            const unsigned sample = note ? 1 : 0;
            // The sample number is split around the 12-bit period: sample 1 with period 428
            // (0x1ac) gives the bytes 01 ac 10 00.
            out.push_back(static_cast<std::uint8_t>((sample & 0xf0) | (period >> 8)));
            out.push_back(static_cast<std::uint8_t>(period & 0xff));
            out.push_back(static_cast<std::uint8_t>((sample & 0x0f) << 4));
            out.push_back(0);
        }
    }
    for (int i = 0; i < sample_frames; ++i)
        out.push_back(static_cast<std::uint8_t>(
            static_cast<std::int8_t>(100 * std::sin(2 * 3.14159265358979 * i / 64))));
    return out;
}
