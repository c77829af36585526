// A writer for Extended Module (XM) files, used by the tune builder and the test fixtures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// One cell of a pattern. note: 0 none, 1-96 C-0 to B-7, 97 key off. instrument: 0 none, else
// 1-based. volume: the volume column byte as stored (0 none, 0x10-0x50 set volume 0-64, ...).
struct xm_cell {
    std::uint8_t note = 0;
    std::uint8_t instrument = 0;
    std::uint8_t volume = 0;
    std::uint8_t effect = 0;
    std::uint8_t param = 0;
};

// rows x channels cells, row by row: cell (row, channel) is cells[row * channels + channel].
struct xm_pattern {
    int rows = 64;
    std::vector<xm_cell> cells;
};

struct xm_envelope_point {
    std::uint16_t tick;
    std::uint16_t value; // 0-64
};

enum xm_loop { XM_LOOP_NONE = 0, XM_LOOP_FORWARD = 1, XM_LOOP_PINGPONG = 2 };

// One sample: signed 16-bit mono PCM; the writer delta-encodes it.
struct xm_sample {
    std::string name;
    std::vector<std::int16_t> data;
    std::uint32_t loop_start = 0;  // in sample frames
    std::uint32_t loop_length = 0; // in sample frames; 0 with XM_LOOP_NONE
    xm_loop loop = XM_LOOP_NONE;
    std::uint8_t volume = 64; // 0-64
    std::int8_t finetune = 0;
    std::uint8_t panning = 128;
    std::int8_t relative_note = 0;
};

// An instrument with one sample mapped to every note.
struct xm_instrument {
    std::string name;
    xm_sample sample;
    std::vector<xm_envelope_point> volume_envelope; // empty: envelope off; at most 12 points
    int volume_sustain_point = -1;                  // -1: none
    int volume_loop_start = -1, volume_loop_end = -1;
    std::uint16_t fadeout = 0;
    std::uint8_t vibrato_type = 0, vibrato_sweep = 0, vibrato_depth = 0, vibrato_rate = 0;
};

struct xm_module {
    std::string name;
    int channels = 4;         // 1-32
    int restart_position = 0; // order index play resumes at after the last order
    int speed = 6;            // ticks per row
    int bpm = 125;
    bool linear_frequencies = true;
    std::vector<int> orders; // pattern numbers, 1-256 entries (1-65535 with long_order_list)
    // FastTracker 2 reads at most 256 orders; set, the header grows to hold the whole list, as
    // libopenmpt reads it. For fixtures of very long songs.
    bool long_order_list = false;
    std::vector<xm_pattern> patterns;
    std::vector<xm_instrument> instruments;
};

// Called by the tune builder and the tests on their only thread: the module as the bytes of an XM
// file (version 1.04), patterns packed. Empty when the module does not fit the format: channels
// outside 1-32, no orders or more than 256 (65535 with long_order_list), a restart position or
// order naming nothing, speed outside 1-31, bpm outside 32-255, no patterns or more than 256, rows
// outside 1-256, a pattern without rows x channels cells, a note above 97 or an instrument number
// past the last, more than 128 instruments, an envelope of more than 12 points, ticks not rising,
// values above 64 or sustain/loop points past its end, a sample volume above 64, or a loop that is
// empty or runs past the sample's end. An instrument whose sample has no data is written without a
// sample.
std::vector<std::uint8_t> xm_file_bytes(const xm_module &module);

// Called like xm_file_bytes: writes the module to path; false when xm_file_bytes is empty or the
// file cannot be written.
bool write_xm_file(const xm_module &module, const std::string &path);
