// Builders for hand-made datafiles, the field map of well-formed ones, and the library's reading.
#include "tests/robust/datafile_bytes.h"

#include "content/scene_objects.h"

#include <allegro.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

// The value goes through an unsigned type so that the shifts also work bit by bit for negatives:
// -18 comes out as FF FF FF EE. packed_object relies on this for its negated size.
void put_32(bytes &out, std::int32_t value)
{
    std::uint32_t v = static_cast<std::uint32_t>(value);
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(v >> shift));
}

// Keeps the low 16 bits, high byte first. The depth -32 becomes FF E0 and a width of 0x8000
// becomes 80 00, so a side beyond the signed range still reaches the file.
void put_16(bytes &out, int value)
{
    out.push_back(static_cast<unsigned char>(value >> 8));
    out.push_back(static_cast<unsigned char>(value));
}

// Copies exactly four characters without a terminator, so shorter ids must be padded by the
// caller, as in "BMP ".
void put_id(bytes &out, const char *id)
{
    out.insert(out.end(), id, id + 4);
}

// The two vectors must be different objects: inserting a vector's own range into itself is not
// allowed.
void append(bytes &out, const bytes &more)
{
    out.insert(out.end(), more.begin(), more.end());
}

// The size counts bytes, not characters, and the text has neither terminator nor padding. The name
// "B0" therefore takes 4 + 4 + 4 + 2 = 14 bytes, a number the tests' field offsets depend on.
bytes property(const char *type, const std::string &text)
{
    bytes out;
    put_id(out, "prop");
    put_id(out, type);
    put_32(out, static_cast<std::int32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    return out;
}

// Without properties the type is at offset 0, the stored size at 4, the unpacked size at 8 and the
// data at 12. Properties shift all of these by their own length.
bytes object(const char *type, const bytes &data, const bytes &properties)
{
    bytes out = properties;
    put_id(out, type);
    put_32(out, static_cast<std::int32_t>(data.size()));
    put_32(out, static_cast<std::int32_t>(data.size()));
    append(out, data);
    return out;
}

// A negative unpacked size is what marks the object as packed. The 18 data bytes of a 3x2 bitmap
// at 16 bits pack to 21, so the two sizes are 21 and -18. Empty data would give 0, which reads as
// not packed.
bytes packed_object(const char *type, const bytes &data, const bytes &properties)
{
    bytes packed = pack_literals(data);
    bytes out = properties;
    put_id(out, type);
    put_32(out, static_cast<std::int32_t>(packed.size()));
    put_32(out, -static_cast<std::int32_t>(data.size()));
    append(out, packed);
    return out;
}

bytes bitmap_data(int bits, int width, int height)
{
    // Depths 24 and 32 both store three bytes a pixel; -32 stores four. Depths not named here get
    // two, which suits 15 and 16 and also lets tests build bitmaps of impossible depths.
    int pixel_bytes = bits == 8 ? 1 : bits == 24 || bits == 32 ? 3 : bits == -32 ? 4 : 2;
    bytes out;
    put_16(out, bits);
    put_16(out, width);
    put_16(out, height);
    // Widening before the multiplication keeps the product out of int. A side of 0 leaves just the
    // six header bytes.
    std::size_t size = static_cast<std::size_t>(width) * height * pixel_bytes;
    out.resize(6 + size);
    for (std::size_t i = 0; i < size; i++)
        out[6 + i] = static_cast<unsigned char>(i * 37 + 11);
    return out;
}

bytes object_list(const std::vector<bytes> &objects)
{
    bytes out;
    put_32(out, static_cast<std::int32_t>(objects.size()));
    for (const bytes &o : objects)
        append(out, o);
    return out;
}

// Depth, width and height repeat with periods 6, 5 and 3, so object 0 is 1x2 at 16 bits, with 6 +
// 4 = 10 bytes of data. The extras come last because the scene's bitmaps must lead the list, and
// the count covers both.
bytes scene_list(const std::vector<bytes> &extra)
{
    static const int depths[] = {16, 8, 15, 24, 32, -32};
    std::vector<bytes> objects;
    for (int n = 0; n < SCENE_OBJECTS; n++) {
        bytes name = property("NAME", "B" + std::to_string(n));
        objects.push_back(object("BMP ", bitmap_data(depths[n % 6], n % 5 + 1, n % 3 + 2), name));
    }
    objects.insert(objects.end(), extra.begin(), extra.end());
    return object_list(objects);
}

bytes font_data(bool mono, std::int32_t first, std::int32_t last, int width, int height)
{
    bytes out;
    put_16(out, 0);
    put_16(out, 1);
    out.push_back(mono ? 1 : 0);
    put_32(out, first);
    put_32(out, last);
    // A mono row is rounded up to whole bytes: 9x12 takes 2 * 12 = 24 bytes, while a 5x7 glyph at
    // one byte a pixel takes 35. map_font must step by the same formula.
    std::size_t glyph_bytes = mono ? (width + 7) / 8 * height : width * height;
    for (std::int32_t c = first; c <= last; c++) {
        put_16(out, width);
        put_16(out, height);
        for (std::size_t i = 0; i < glyph_bytes; i++)
            out.push_back(static_cast<unsigned char>(c + i));
    }
    return out;
}

bytes sample_data(int bits, std::int32_t length)
{
    bytes out;
    put_16(out, bits);
    put_16(out, 22050);
    put_32(out, length);
    // A negative depth doubles the frame for two channels: 8 gives 1 byte, -8 and 16 give 2, -16
    // gives 4.
    std::size_t frame = (bits < 0 ? 2 : 1) * (bits == 16 || bits == -16 ? 2 : 1);
    for (std::size_t i = 0; i < frame * length; i++)
        out.push_back(static_cast<unsigned char>(i * 5));
    return out;
}

bytes midi_data(const std::vector<std::int32_t> &track_lengths)
{
    bytes out;
    put_16(out, 96);
    // The format has a fixed 32 length fields, so missing tracks are written as length 0 and
    // entries past the 32nd are ignored. An empty argument gives 2 + 32 * 4 = 130 bytes. Lengths
    // must not be negative, as they become a repeat count.
    for (std::size_t track = 0; track < 32; track++) {
        std::int32_t length = track < track_lengths.size() ? track_lengths[track] : 0;
        put_32(out, length);
        out.insert(out.end(), static_cast<std::size_t>(length), 0x90);
    }
    return out;
}

bytes unpacked_file(const bytes &list)
{
    bytes out;
    put_id(out, "slh.");
    put_id(out, "ALL.");
    append(out, list);
    return out;
}

// The "ALL." id is inside the packed stream; just the first four bytes of the file stay plain.
bytes packed_file(const bytes &list)
{
    bytes stream;
    put_id(stream, "ALL.");
    append(stream, list);
    bytes out;
    put_id(out, "slh!");
    append(out, pack_literals(stream));
    return out;
}

bytes pack_literals(const bytes &data)
{
    // One flag byte for each group of up to eight literals: 18 bytes need 18 + 3 = 21. Empty input
    // gives an empty stream.
    bytes out(data.size() + (data.size() + 7) / 8);
    unsigned char *at = out.data();
    for (std::size_t i = 0; i < data.size(); i += 8) {
        // The low n bits of the flag byte mark n literals. For 18 bytes the flags are FF, FF and
        // 03, and the stream ends right after the last two literals.
        std::size_t n = std::min<std::size_t>(8, data.size() - i);
        *at++ = static_cast<unsigned char>((1u << n) - 1);
        std::memcpy(at, data.data() + i, n);
        at += n;
    }
    return out;
}

namespace
{

// Leaves value untouched when the four bytes do not fit before end, so callers must test the
// result first.
bool get_32(const bytes &s, std::size_t at, std::size_t end, std::int32_t &value)
{
    if (at + 4 > end)
        return false;
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(s[at]) << 24 |
                                      static_cast<std::uint32_t>(s[at + 1]) << 16 |
                                      static_cast<std::uint32_t>(s[at + 2]) << 8 | s[at + 3]);
    return true;
}

void note(std::vector<field> &fields, const bytes &s, std::size_t at, std::size_t width,
          field_kind kind, std::size_t end, int nesting)
{
    std::int64_t value = 0;
    for (std::size_t i = 0; i < width; i++)
        value = value << 8 | s[at + i];
    // Four-byte fields are signed, so a packed object's -18 stays -18. Narrower ones stay
    // unsigned: a stored depth of -32 is noted as 65504.
    if (width == 4)
        value = static_cast<std::int32_t>(value);
    // The caller must have checked that the field fits, or the unsigned subtraction for room would
    // wrap.
    fields.push_back({at, width, kind, value, end - at - width, nesting});
}

int get_16(const bytes &s, std::size_t at)
{
    return s[at] << 8 | s[at + 1];
}

void map_font(const bytes &s, std::size_t at, std::size_t end, std::vector<field> &fields,
              int nesting)
{
    // A font whose first number is not 0 has another layout, so nothing in it is noted.
    if (at + 4 > end || get_16(s, at) != 0)
        return;
    note(fields, s, at + 2, 2, FIELD_COUNT, end, nesting);
    int ranges = get_16(s, at + 2);
    at += 4;
    for (int range = 0; range < ranges; range++) {
        std::int32_t first, last;
        if (at + 9 > end || !get_32(s, at + 1, end, first) || !get_32(s, at + 5, end, last))
            return;
        bool mono = s[at] != 0;
        note(fields, s, at, 1, FIELD_FLAG, end, nesting);
        note(fields, s, at + 1, 4, FIELD_SIZE, end, nesting);
        note(fields, s, at + 5, 4, FIELD_SIZE, end, nesting);
        at += 9;
        for (std::int32_t c = first; c <= last; c++) {
            if (at + 4 > end)
                return;
            note(fields, s, at, 2, FIELD_SIDE, end, nesting);
            note(fields, s, at + 2, 2, FIELD_SIDE, end, nesting);
            // Held as size_t because two 16-bit sides can multiply past the range of int.
            std::size_t width = get_16(s, at), height = get_16(s, at + 2);
            at += 4 + (mono ? (width + 7) / 8 * height : width * height);
        }
    }
}

void map_midi(const bytes &s, std::size_t at, std::size_t end, std::vector<field> &fields,
              int nesting)
{
    at += 2;
    for (int track = 0; track < 32; track++) {
        std::int32_t length;
        if (!get_32(s, at, end, length) || length < 0)
            return;
        note(fields, s, at, 4, FIELD_SIZE, end, nesting);
        at += 4 + static_cast<std::size_t>(length);
    }
}

// Returns the offset after the list, or end when the list does not fit.
std::size_t map_list(const bytes &s, std::size_t at, std::size_t end, std::vector<field> &fields,
                     int nesting)
{
    std::int32_t count;
    if (!get_32(s, at, end, count))
        return end;
    note(fields, s, at, 4, FIELD_COUNT, end, nesting);
    at += 4;
    for (std::int32_t n = 0; n < count; n++) {
        std::int32_t type;
        // Properties come before the type of the object they belong to, so each is stepped over,
        // 12 bytes and its text, until another id turns up.
        for (;;) {
            if (!get_32(s, at, end, type))
                return end;
            note(fields, s, at, 4, FIELD_ID, end, nesting);
            if (type != DAT_PROPERTY)
                break;
            std::int32_t size;
            if (!get_32(s, at + 8, end, size))
                return end;
            note(fields, s, at + 4, 4, FIELD_PROPERTY_TYPE, end, nesting);
            note(fields, s, at + 8, 4, FIELD_SIZE, end, nesting);
            at += 12 + static_cast<std::size_t>(size);
        }
        std::int32_t stored, unpacked;
        if (!get_32(s, at + 4, end, stored) || !get_32(s, at + 8, end, unpacked))
            return end;
        note(fields, s, at + 4, 4, FIELD_SIZE, end, nesting);
        note(fields, s, at + 8, 4, FIELD_SIZE, end, nesting);
        std::size_t data = at + 12;
        std::size_t data_end = data + static_cast<std::size_t>(stored);
        if (data_end > end)
            return end;
        // The data of an object packed on its own is tokens, not fields, hence the test for a sign
        // here and below. Inner fields measure their room to data_end, not to the end of the list.
        if (unpacked >= 0 && type == DAT_BITMAP && stored >= 6) {
            note(fields, s, data, 2, FIELD_BITS, data_end, nesting);
            note(fields, s, data + 2, 2, FIELD_SIDE, data_end, nesting);
            note(fields, s, data + 4, 2, FIELD_SIDE, data_end, nesting);
        }
        if (unpacked >= 0 && type == DAT_SAMPLE && stored >= 8) {
            note(fields, s, data, 2, FIELD_BITS, data_end, nesting);
            note(fields, s, data + 4, 4, FIELD_SIZE, data_end, nesting);
        }
        if (unpacked >= 0 && type == DAT_FONT)
            map_font(s, data, data_end, fields, nesting);
        if (unpacked >= 0 && type == DAT_MIDI)
            map_midi(s, data, data_end, fields, nesting);
        // The nested result is ignored: the stored size decides where the next object starts.
        if (unpacked >= 0 && type == DAT_FILE)
            map_list(s, data, data_end, fields, nesting + 1);
        at = data_end;
    }
    return at;
}

} // namespace

// Skips the first four bytes without checking them. Offsets count from the stream's start, so in a
// plain file they are 4 less than the file's own.
std::vector<field> map_fields(const bytes &stream)
{
    std::vector<field> fields;
    if (stream.size() >= 4)
        map_list(stream, 4, stream.size(), fields, 0);
    return fields;
}

void start_library()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    start_headless_library();
    set_color_depth(16);
}

// The bytes start at "ALL.", ready for map_fields. When the open fails, out keeps its old content;
// a read error ends the loop just as the end of the file does.
bool library_read(const std::string &path, bytes &out)
{
    start_library();
    PACKFILE *f = pack_fopen(path.c_str(), F_READ_PACKED);
    if (!f)
        return false;
    out.clear();
    unsigned char block[4096];
    long got;
    while ((got = pack_fread(block, sizeof block, f)) > 0)
        out.insert(out.end(), block, block + got);
    pack_fclose(f);
    return true;
}

int loaded_bitmaps(const std::string &path)
{
    start_library();
    DATAFILE *data = load_datafile(path.c_str());
    if (!data)
        return -1;
    int n = 0;
    // The loader closes its array with an end marker, whose type is not a bitmap, so the loop
    // needs no bound. The type is tested before the cast. An empty list gives 0, distinct from the
    // -1 of a failed load.
    while (data[n].type == DAT_BITMAP && data[n].dat &&
           bitmap_color_depth(static_cast<BITMAP *>(data[n].dat)) == 16)
        n++;
    unload_datafile(data);
    return n;
}
