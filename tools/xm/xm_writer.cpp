// Serialises an xm_module into the bytes of an XM 1.04 file, the layout FastTracker 2 writes.
#include "tools/xm/xm_writer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{

// Sizes of the fixed parts of the file, as FastTracker 2 writes them. The header's size counts
// from its own field: 20 bytes of fields, then the order table, which holds 256 entries or, for
// a longer song, as many as the song has.
const std::uint32_t header_fields_size = 20;
// This is also the order limit module_is_valid applies without long_order_list. It is a size_t so
// that std::max in put_header can compare it with orders.size().
const std::size_t short_order_table = 256;
// A sum of what put_pattern writes ahead of the cells: 4 + 1 + 2 + 2. This and the sizes below
// must change together with the functions that write the fields.
const std::uint32_t pattern_header_size = 9;
// 29 bytes up to the sample count, 4 for the sample header size, 96 of note map, 2 x 48 of
// envelopes, 14 single bytes, 2 of fadeout and 22 reserved make 263.
const std::uint32_t instrument_header_size = 263; // with the sample map and envelopes
const std::uint32_t empty_instrument_header_size = 29;
const std::uint32_t sample_header_size = 40;
const int max_envelope_points = 12;

void put_u8(std::vector<std::uint8_t> &out, unsigned value)
{
    out.push_back(static_cast<std::uint8_t>(value));
}

void put_u16(std::vector<std::uint8_t> &out, unsigned value)
{
    // Low byte first, whatever the host's byte order: 0x0104 goes out as 04 01. Bits above the low
    // 16 are dropped, so callers rely on module_is_valid for the range.
    put_u8(out, value & 0xff);
    put_u8(out, (value >> 8) & 0xff);
}

void put_u32(std::vector<std::uint8_t> &out, std::uint32_t value)
{
    put_u16(out, value & 0xffff);
    put_u16(out, value >> 16);
}

// Fixed-width text fields are cut to width and padded with zero bytes.
void put_text(std::vector<std::uint8_t> &out, const std::string &text, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i)
        put_u8(out, i < text.size() ? static_cast<unsigned char>(text[i]) : 0);
}

bool envelope_is_valid(const xm_instrument &instrument)
{
    const auto &points = instrument.volume_envelope;
    const int count = static_cast<int>(points.size());
    if (count > max_envelope_points)
        return false;
    for (int i = 0; i < count; ++i) {
        // Ticks must rise strictly, so two points on the same tick are refused.
        if (points[i].value > 64 || (i > 0 && points[i].tick <= points[i - 1].tick))
            return false;
    }
    // Sustain and loop points index the envelope; with no envelope they must be unset.
    auto index_ok = [count](int index) { return index == -1 || (index >= 0 && index < count); };
    if (!index_ok(instrument.volume_sustain_point) || !index_ok(instrument.volume_loop_start) ||
        !index_ok(instrument.volume_loop_end))
        return false;
    // A loop needs both ends or neither, since put_instrument sets the loop flag from the start
    // alone.
    if ((instrument.volume_loop_start == -1) != (instrument.volume_loop_end == -1))
        return false;
    // Both are -1 or both are real indices by now. Equal indices pass, so a loop may sit on one
    // point.
    return instrument.volume_loop_start <= instrument.volume_loop_end;
}

bool sample_is_valid(const xm_sample &sample)
{
    // Held in 64 bits so that doubling it cannot wrap where size_t has 32. The length field counts
    // bytes in 32 bits, which allows at most 0x7fffffff frames.
    const std::uint64_t frames = sample.data.size();
    if (frames * 2 > 0xffffffffu || sample.volume > 64)
        return false;
    if (sample.loop == XM_LOOP_NONE)
        return true;
    // An enum can hold other values, and put_sample_header ORs this one straight into the type
    // byte.
    if (sample.loop != XM_LOOP_FORWARD && sample.loop != XM_LOOP_PINGPONG)
        return false;
    // The sum is taken in 64 bits, as two large 32-bit values could wrap to a small one and pass.
    // Staying within frames also keeps the doubled loop points within 32 bits.
    return sample.loop_length > 0 &&
           std::uint64_t(sample.loop_start) + sample.loop_length <= frames;
}

// The put_ functions narrow values and index without checks of their own, so a limit loosened here
// has to be checked against the width of the field it ends up in.
bool module_is_valid(const xm_module &module)
{
    if (module.channels < 1 || module.channels > 32)
        return false;
    // The song length is a 16-bit field, hence 65535.
    const std::size_t max_orders = module.long_order_list ? 65535 : short_order_table;
    if (module.orders.empty() || module.orders.size() > max_orders)
        return false;
    if (module.restart_position < 0 ||
        module.restart_position >= static_cast<int>(module.orders.size()))
        return false;
    if (module.speed < 1 || module.speed > 31 || module.bpm < 32 || module.bpm > 255)
        return false;
    // With at most 256 patterns the highest order is 255, which fits the one byte per entry of the
    // order table.
    if (module.patterns.empty() || module.patterns.size() > 256 || module.instruments.size() > 128)
        return false;
    for (int order : module.orders) {
        if (order < 0 || order >= static_cast<int>(module.patterns.size()))
            return false;
    }
    for (const xm_pattern &pattern : module.patterns) {
        if (pattern.rows < 1 || pattern.rows > 256 ||
            pattern.cells.size() != std::size_t(pattern.rows) * module.channels)
            return false;
        for (const xm_cell &cell : pattern.cells) {
            // Instrument numbers are 1-based, so one equal to the count names the last instrument.
            // The note limit also keeps bit 7 clear, which put_cell depends on when it leaves out
            // the flag byte.
            if (cell.note > 97 || cell.instrument > module.instruments.size())
                return false;
        }
    }
    for (const xm_instrument &instrument : module.instruments) {
        if (!envelope_is_valid(instrument) || !sample_is_valid(instrument.sample))
            return false;
    }
    return true;
}

void put_header(std::vector<std::uint8_t> &out, const xm_module &module)
{
    put_text(out, "Extended Module: ", 17);
    put_text(out, module.name, 20);
    put_u8(out, 0x1a);
    put_text(out, "zib xm_writer", 20);
    put_u16(out, 0x0104);
    // With 10 orders the table has 256 entries, 246 of them zero, and the size field says 276;
    // with 300 orders it has 300 and the size is 320.
    const std::size_t table = std::max(short_order_table, module.orders.size());
    put_u32(out, static_cast<std::uint32_t>(header_fields_size + table));
    put_u16(out, static_cast<unsigned>(module.orders.size()));
    put_u16(out, module.restart_position);
    put_u16(out, module.channels);
    put_u16(out, static_cast<unsigned>(module.patterns.size()));
    put_u16(out, static_cast<unsigned>(module.instruments.size()));
    put_u16(out, module.linear_frequencies ? 1 : 0);
    put_u16(out, module.speed);
    put_u16(out, module.bpm);
    for (std::size_t i = 0; i < table; ++i)
        put_u8(out, i < module.orders.size() ? module.orders[i] : 0);
}

// Each cell is a flag byte (0x80 | which fields follow) and the fields present, except that a
// cell with all five fields is stored as them alone, which is one byte shorter.
void put_cell(std::vector<std::uint8_t> &out, const xm_cell &cell)
{
    const std::uint8_t fields[5] = {cell.note, cell.instrument, cell.volume, cell.effect,
                                    cell.param};
    unsigned flags = 0;
    for (int i = 0; i < 5; ++i) {
        if (fields[i] != 0)
            flags |= 1u << i;
    }
    // Note 49 with instrument 1 gives flags 0x03 and the bytes 0x83, 49, 1; an empty cell is the
    // single byte 0x80. Without a flag byte the note comes first, and a reader tells the two apart
    // by bit 7.
    if (flags != 0x1f)
        put_u8(out, 0x80 | flags);
    for (int i = 0; i < 5; ++i) {
        if (flags & (1u << i))
            put_u8(out, fields[i]);
    }
}

void put_pattern(std::vector<std::uint8_t> &out, const xm_pattern &pattern)
{
    // Packed into a buffer of its own because the header states the packed size before the data.
    std::vector<std::uint8_t> packed;
    for (const xm_cell &cell : pattern.cells)
        put_cell(packed, cell);
    put_u32(out, pattern_header_size);
    put_u8(out, 0); // packing type, always 0
    put_u16(out, pattern.rows);
    // A cell takes at most 5 bytes, so the largest pattern, 256 rows of 32 channels, packs to
    // 40960 bytes at most and fits 16 bits.
    put_u16(out, static_cast<unsigned>(packed.size()));
    out.insert(out.end(), packed.begin(), packed.end());
}

void put_envelope(std::vector<std::uint8_t> &out, const std::vector<xm_envelope_point> &points)
{
    // All 12 slots are written, zeros past the last point, so the envelope takes 48 bytes whatever
    // its length.
    for (int i = 0; i < max_envelope_points; ++i) {
        const bool used = i < static_cast<int>(points.size());
        put_u16(out, used ? points[i].tick : 0);
        put_u16(out, used ? points[i].value : 0);
    }
}

void put_sample_header(std::vector<std::uint8_t> &out, const xm_sample &sample)
{
    const bool looped = sample.loop != XM_LOOP_NONE;
    // Lengths and loop points are in bytes: two per 16-bit frame.
    put_u32(out, static_cast<std::uint32_t>(sample.data.size() * 2));
    // A loop from frame 100 of 50 frames is written as 200 and 100. Without a loop, whatever the
    // two fields hold is ignored.
    put_u32(out, looped ? sample.loop_start * 2 : 0);
    put_u32(out, looped ? sample.loop_length * 2 : 0);
    put_u8(out, sample.volume);
    put_u8(out, static_cast<std::uint8_t>(sample.finetune));
    put_u8(out, 0x10 | sample.loop); // bit 4: 16-bit data
    put_u8(out, sample.panning);
    put_u8(out, static_cast<std::uint8_t>(sample.relative_note));
    put_u8(out, 0); // reserved
    put_text(out, sample.name, 22);
}

// Sample data is stored as the difference of each value from the one before.
void put_sample_data(std::vector<std::uint8_t> &out, const std::vector<std::int16_t> &data)
{
    std::int16_t previous = 0;
    for (std::int16_t value : data) {
        // The difference may overflow 16 bits and is kept modulo 65536: from -32768 to 32767 it is
        // 65535, stored as 0xffff, and adding that with the same wrap gives 32767 back.
        put_u16(out, static_cast<std::uint16_t>(value - previous));
        previous = value;
    }
}

void put_instrument(std::vector<std::uint8_t> &out, const xm_instrument &instrument)
{
    const bool has_sample = !instrument.sample.data.empty();
    put_u32(out, has_sample ? instrument_header_size : empty_instrument_header_size);
    put_text(out, instrument.name, 22);
    put_u8(out, 0); // instrument type, unused
    put_u16(out, has_sample ? 1 : 0);
    // The header ends here at its 29 bytes, so the envelope, vibrato and fadeout of an instrument
    // without sample data are not written.
    if (!has_sample)
        return;
    put_u32(out, sample_header_size);
    for (int note = 0; note < 96; ++note)
        put_u8(out, 0); // every note plays the one sample
    put_envelope(out, instrument.volume_envelope);
    put_envelope(out, {}); // no panning envelope
    put_u8(out, static_cast<unsigned>(instrument.volume_envelope.size()));
    put_u8(out, 0);
    // An unset point, -1, is written as 0, the same as the first point; the flags in volume_type
    // tell them apart.
    auto index = [](int value) { return value < 0 ? 0u : static_cast<unsigned>(value); };
    put_u8(out, index(instrument.volume_sustain_point));
    put_u8(out, index(instrument.volume_loop_start));
    put_u8(out, index(instrument.volume_loop_end));
    put_u8(out, 0);
    put_u8(out, 0);
    put_u8(out, 0);
    // Bit 0 turns the envelope on, bit 1 the sustain and bit 2 the loop: an envelope with a
    // sustain point and no loop gives 3.
    unsigned volume_type = 0;
    if (!instrument.volume_envelope.empty()) {
        volume_type = 1;
        if (instrument.volume_sustain_point >= 0)
            volume_type |= 2;
        if (instrument.volume_loop_start >= 0)
            volume_type |= 4;
    }
    put_u8(out, volume_type);
    put_u8(out, 0); // panning envelope off
    put_u8(out, instrument.vibrato_type);
    put_u8(out, instrument.vibrato_sweep);
    put_u8(out, instrument.vibrato_depth);
    put_u8(out, instrument.vibrato_rate);
    put_u16(out, instrument.fadeout);
    for (int i = 0; i < 22; ++i)
        put_u8(out, 0); // reserved
    put_sample_header(out, instrument.sample);
    put_sample_data(out, instrument.sample.data);
}

} // namespace

std::vector<std::uint8_t> xm_file_bytes(const xm_module &module)
{
    std::vector<std::uint8_t> out;
    // Checked before the first byte is written, so the result is either empty or a whole file,
    // which write_xm_file takes as its test for failure.
    if (!module_is_valid(module))
        return out;
    put_header(out, module);
    for (const xm_pattern &pattern : module.patterns)
        put_pattern(out, pattern);
    for (const xm_instrument &instrument : module.instruments)
        put_instrument(out, instrument);
    return out;
}

bool write_xm_file(const xm_module &module, const std::string &path)
{
    const std::vector<std::uint8_t> bytes = xm_file_bytes(module);
    // Returning before fopen leaves a file already at path untouched when the module is not valid.
    if (bytes.empty())
        return false;
    std::FILE *file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Closed even after a short write, and its result counts because buffered bytes may reach the
    // disk only here.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}
