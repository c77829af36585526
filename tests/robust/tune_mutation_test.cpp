// Deterministic mutations of XM tunes through the player's loading and a few seconds of
// rendering: nothing may crash, and the renderer keeps its promises on whatever it opens.
#include "music/mod.h"
#include "music/render.h"
#include "tests/music/render_probe.h"
#include "tests/robust/datafile_bytes.h"
#include "tools/xm/fixture_tune.h"
#include "tools/xm/xm_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

namespace
{

// A field of an XM file; XM numbers are little-endian. `room` is the number of bytes from the
// end of the field to the end of the file.
struct xm_field {
    std::size_t offset, width;
    std::int64_t value;
    std::size_t room;
};

std::int64_t get_le(const bytes &s, std::size_t at, std::size_t width)
{
    std::int64_t v = 0;
    for (std::size_t i = width; i > 0; i--)
        v = v << 8 | s[at + i - 1];
    return v;
}

void set_le(bytes &s, const xm_field &f, std::int64_t value)
{
    for (std::size_t i = 0; i < f.width; i++)
        s[f.offset + i] = static_cast<unsigned char>(value >> (8 * i));
}

// The header fields of a well-formed XM file and those of its first few patterns, instruments and
// samples, in file order; later ones are laid out the same and only cost time.
std::vector<xm_field> map_xm_fields(const bytes &s)
{
    const std::size_t mapped_parts = 3;
    std::vector<xm_field> fields;
    auto note = [&](std::size_t at, std::size_t width) {
        if (at + width <= s.size())
            fields.push_back({at, width, get_le(s, at, width), s.size() - at - width});
        return at + width <= s.size();
    };
    if (s.size() < 80)
        return fields;
    // Version, header size, song length, restart, channels, patterns, instruments, flags,
    // tempo, bpm.
    note(58, 2);
    note(60, 4);
    for (std::size_t at = 64; at < 80; at += 2)
        note(at, 2);
    std::size_t orders = std::min<std::size_t>(get_le(s, 64, 2), 256);
    for (std::size_t n = 0; n < orders; n++)
        note(80 + n, 1);
    std::size_t at = 60 + get_le(s, 60, 4);
    std::size_t patterns = get_le(s, 70, 2), instruments = get_le(s, 72, 2);
    for (std::size_t p = 0; p < patterns; p++) {
        if (p < mapped_parts &&
            (!note(at, 4) || !note(at + 4, 1) || !note(at + 5, 2) || !note(at + 7, 2)))
            return fields;
        at += get_le(s, at, 4) + get_le(s, at + 7, 2);
    }
    for (std::size_t i = 0; i < instruments && i < mapped_parts; i++) {
        if (!note(at, 4) || !note(at + 26, 1) || !note(at + 27, 2))
            return fields;
        std::size_t size = get_le(s, at, 4), samples = get_le(s, at + 27, 2);
        std::size_t sample_header = 40;
        if (samples > 0) {
            if (!note(at + 29, 4))
                return fields;
            sample_header = get_le(s, at + 29, 4);
            // Envelope point counts, sustain and loop points, envelope types, vibrato, fadeout.
            for (std::size_t b = 225; b < 239 && b < size; b++)
                note(at + b, 1);
            if (size >= 241)
                note(at + 239, 2);
        }
        at += size;
        std::size_t data = 0;
        for (std::size_t n = 0; n < samples; n++) {
            // Length, loop start, loop length, volume, type, relative note.
            if (!note(at, 4) || !note(at + 4, 4) || !note(at + 8, 4) || !note(at + 12, 1) ||
                !note(at + 14, 1) || !note(at + 16, 1))
                return fields;
            data += get_le(s, at, 4);
            at += sample_header;
        }
        at += data;
    }
    return fields;
}

std::vector<std::int64_t> xm_values(const xm_field &f)
{
    std::int64_t v = f.value, room = static_cast<std::int64_t>(f.room);
    if (f.width == 1)
        return {0, 0x80, 0xff, v + 1};
    if (f.width == 2)
        return {0, 0xffff, 0x8000, 257, v + 1, v - 1};
    return {0, 0xffffffff, 0x80000000, room + 1, v + 1, v - 1};
}

// Each mutation of a tune; `header` marks those of the fields the player itself acts on.
using xm_sink = std::function<void(const std::string &, const bytes &, bool header)>;

void mutate_xm(const bytes &tune, const xm_sink &sink)
{
    std::vector<xm_field> fields = map_xm_fields(tune);
    std::vector<std::size_t> cuts;
    for (const xm_field &f : fields) {
        cuts.push_back(f.offset);
        cuts.push_back(f.offset + f.width);
    }
    for (std::size_t n = 1; n < 40; n++)
        cuts.push_back(n * tune.size() / 40);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (std::size_t at : cuts) {
        if (at < tune.size())
            sink("cut at " + std::to_string(at), bytes(tune.begin(), tune.begin() + at), false);
    }
    for (const xm_field &f : fields) {
        for (std::int64_t value : xm_values(f)) {
            bytes s = tune;
            set_le(s, f, value);
            if (s != tune)
                sink("field at " + std::to_string(f.offset) + " = " + std::to_string(value), s,
                     f.offset < 80);
        }
    }
    test_random random{0x6C8E9CF5u};
    for (int n = 0; n < 80; n++) {
        bytes s = tune;
        int changes = n < 60 ? 1 : 2 + n % 4;
        for (int c = 0; c < changes; c++)
            s[next_random(random) % s.size()] ^=
                static_cast<unsigned char>(1 + next_random(random) % 255);
        sink("flip " + std::to_string(n), s, false);
    }
}

// A tune wider than the player sounds, so muting has channels to act on: 8 channels, a
// ping-pong loop, envelopes with sustain and loop, and a restart position past the start.
xm_module wide_tune()
{
    xm_module module;
    module.name = "wide";
    module.channels = 8;
    module.restart_position = 1;
    module.orders = {0, 1, 0};
    for (int p = 0; p < 2; p++) {
        xm_pattern pattern;
        pattern.rows = 8;
        pattern.cells.resize(pattern.rows * module.channels);
        for (int channel = 0; channel < module.channels; channel++) {
            xm_cell &cell = pattern.cells[(channel % pattern.rows) * module.channels + channel];
            cell.note = static_cast<std::uint8_t>(40 + channel + p * 3);
            cell.instrument = static_cast<std::uint8_t>(1 + channel % 2);
            cell.effect = channel == 3 ? 0x0A : 0; // volume slide
            cell.param = channel == 3 ? 0x0F : 0;
        }
        module.patterns.push_back(pattern);
    }
    for (int i = 0; i < 2; i++) {
        xm_instrument instrument;
        instrument.name = i ? "pingpong" : "enveloped";
        for (int n = 0; n < 200; n++)
            instrument.sample.data.push_back(static_cast<std::int16_t>((n * 331 + i * 97) % 20000));
        instrument.sample.loop = i ? XM_LOOP_PINGPONG : XM_LOOP_FORWARD;
        instrument.sample.loop_start = 20;
        instrument.sample.loop_length = 150;
        instrument.volume_envelope = {{0, 64}, {10, 32}, {20, 48}, {40, 0}};
        instrument.volume_sustain_point = 1;
        instrument.volume_loop_start = 1;
        instrument.volume_loop_end = 2;
        instrument.fadeout = 800;
        module.instruments.push_back(instrument);
    }
    return module;
}

struct tune_base {
    std::string name;
    bytes tune;
};

const char *const tune_groups[] = {"fixture_tune", "wide_tune", "scene_tune"};

std::vector<tune_base> tunes_in(const std::string &group)
{
    if (group == "fixture_tune")
        return {{"fixture tune", xm_file_bytes(fixture_tune())}};
    if (group == "wide_tune")
        return {{"wide tune", xm_file_bytes(wide_tune())}};
    return {{"zib.xm", read_file(std::string(ZIB_BUILD_DIR) + "/zib.xm")}};
}

// Renders the opened tune as the player does, four channels looping, checking what the
// renderer promises: never more frames than asked, silence after the tune's end.
void render_for(mod_render *render, double seconds)
{
    const std::size_t block = 4096;
    std::vector<std::int16_t> frames(2 * block);
    start_mod_render(render, 4, true);
    std::size_t blocks = static_cast<std::size_t>(seconds * mod_sample_rate / block) + 1;
    for (std::size_t n = 0; n < blocks; n++) {
        std::size_t got = render_mod_frames(render, frames.data(), block, 128);
        ASSERT_LE(got, block) << current_mutation;
        for (std::size_t i = 2 * got; i < 2 * block; i++)
            ASSERT_EQ(frames[i], 0) << current_mutation;
    }
    EXPECT_GE(mod_render_channels(render), 0) << current_mutation;
    mod_render_order(render);
}

class tune_mutations_of : public testing::TestWithParam<const char *>
{
};

TEST_P(tune_mutations_of, every_mutant_is_refused_or_plays)
{
    std::vector<tune_base> bases = tunes_in(GetParam());
    if (bases.empty())
        GTEST_SKIP() << "no such tune in this build";
    report_crashes_while("playing");
    for (const tune_base &base : bases) {
        mod_render *original = open_mod_render(base.tune.data(), base.tune.size());
        ASSERT_NE(original, nullptr) << base.name;
        close_mod_render(original);

        int made = 0, opened = 0;
        std::string path = scratch_path("mutant.xm");
        mutate_xm(base.tune, [&](const std::string &what, const bytes &tune, bool header) {
            current_mutation = base.name + ": " + what;
            made++;
            mod_render *render = open_mod_render(tune.data(), tune.size());
            // Now and then the same bytes go through the file path the program takes.
            if (made % 25 == 0) {
                write_file(path, tune);
                EXPECT_EQ(load_mod(path.c_str()) != nullptr, render != nullptr) << current_mutation;
            }
            if (!render)
                return;
            opened++;
            // The fields the player acts on, and every twentieth of the rest, play for seconds;
            // the others long enough to start every channel's first notes.
            render_for(render, header || made % 20 == 0 ? 3.0 : 0.1);
            close_mod_render(render);
        });
        std::printf("%s: %d mutations, %d opened and played\n", base.name.c_str(), made, opened);
        EXPECT_GT(opened, 0) << base.name;
    }
    stop_reporting_crashes();
}

INSTANTIATE_TEST_SUITE_P(base, tune_mutations_of, testing::ValuesIn(tune_groups),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

} // namespace
