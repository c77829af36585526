// Walks a datafile the way the library's loader will, refusing anything the loader cannot survive.
#include "datafile/datafile_check.h"

#include "datafile/datafile_unpack.h"
#include "platform/file.h"

#include <cstdint>
#include <vector>

namespace
{

constexpr std::int32_t make_id(char a, char b, char c, char d)
{
    return static_cast<std::int32_t>(
        static_cast<std::uint32_t>(static_cast<unsigned char>(a)) << 24 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(b)) << 16 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 8 |
        static_cast<std::uint32_t>(static_cast<unsigned char>(d)));
}

constexpr std::int32_t id_packed = make_id('s', 'l', 'h', '!');
constexpr std::int32_t id_unpacked = make_id('s', 'l', 'h', '.');
constexpr std::int32_t id_datafile_magic = make_id('A', 'L', 'L', '.');
constexpr std::int32_t id_property = make_id('p', 'r', 'o', 'p');
constexpr std::int32_t id_end = -1;
constexpr std::int32_t id_file = make_id('F', 'I', 'L', 'E');
constexpr std::int32_t id_bitmap = make_id('B', 'M', 'P', ' ');
constexpr std::int32_t id_palette = make_id('P', 'A', 'L', ' ');

constexpr std::int32_t id_font = make_id('F', 'O', 'N', 'T');
constexpr std::int32_t id_sample = make_id('S', 'A', 'M', 'P');
constexpr std::int32_t id_midi = make_id('M', 'I', 'D', 'I');

// Sprites the loader rebuilds from contents it trusts (run-length codes, compiled code); this
// program has no use for them, so rather than follow those formats they are refused, and so is
// a type that reads as the end marker of the loaded list.
constexpr std::int32_t refused_types[] = {
    make_id('R', 'L', 'E', ' '),
    make_id('C', 'M', 'P', ' '),
    make_id('X', 'C', 'M', 'P'),
    id_end,
};

constexpr std::size_t palette_bytes = 256 * 4;
constexpr std::size_t midi_tracks = 32;
constexpr std::int32_t last_character = 0x10FFFF;
// A font range's header: format flag, first and last character.
constexpr std::size_t font_range_bytes = 9;
constexpr std::size_t glyph_header_bytes = 4;
// The smallest object: type, stored size and unpacked size with no properties and no data.
constexpr std::size_t min_object_bytes = 12;
// One flag byte and eight two-byte matches of 18 bytes each give 144 bytes from 17, so no packed
// stream unpacks to more than nine times its own size.
constexpr std::size_t max_unpack_ratio = 9;

struct reader {
    const unsigned char *at;
    std::size_t left;
};

// What the rest of the file may still use up; shared by every level of the walk.
struct budget {
    std::size_t bytes;
    std::size_t pixels;
};

bool read_bytes(reader &in, std::size_t size, reader &part)
{
    if (in.left < size)
        return false;
    part = {in.at, size};
    in.at += size;
    in.left -= size;
    return true;
}

bool read_32(reader &in, std::int32_t &value)
{
    reader part;
    if (!read_bytes(in, 4, part))
        return false;
    std::uint32_t v = static_cast<std::uint32_t>(part.at[0]) << 24 |
                      static_cast<std::uint32_t>(part.at[1]) << 16 |
                      static_cast<std::uint32_t>(part.at[2]) << 8 | part.at[3];
    value = static_cast<std::int32_t>(v);
    return true;
}

bool read_8(reader &in, std::size_t &value)
{
    reader part;
    if (!read_bytes(in, 1, part))
        return false;
    value = part.at[0];
    return true;
}

bool read_16(reader &in, std::size_t &value)
{
    reader part;
    if (!read_bytes(in, 2, part))
        return false;
    value = static_cast<std::size_t>(part.at[0]) << 8 | part.at[1];
    return true;
}

// Property strings reach the library's UTF-8 routines, which take a lead byte's word for how
// many bytes follow; a sequence cut short there would read past the string's end.
bool is_utf8_text(reader text)
{
    std::size_t i = 0;
    while (i < text.left) {
        unsigned char lead = text.at[i++];
        std::size_t follow;
        if (lead == 0)
            return false;
        if (lead < 0x80)
            follow = 0;
        else if (lead >= 0xC2 && lead <= 0xDF)
            follow = 1;
        else if (lead >= 0xE0 && lead <= 0xEF)
            follow = 2;
        else if (lead >= 0xF0 && lead <= 0xF4)
            follow = 3;
        else
            return false;
        if (text.left - i < follow)
            return false;
        for (; follow > 0; follow--, i++) {
            if ((text.at[i] & 0xC0) != 0x80)
                return false;
        }
    }
    return true;
}

bool check_property(reader &in)
{
    std::int32_t type, size;
    reader text;
    if (!read_32(in, type) || !read_32(in, size))
        return false;
    // A property typed like the end marker would cut the object's property list short and
    // strand the properties after it.
    if (type == id_end || size < 0)
        return false;
    if (!read_bytes(in, static_cast<std::size_t>(size), text))
        return false;
    return is_utf8_text(text);
}

bool take_pixels(std::size_t width, std::size_t height, budget &left)
{
    if (width == 0 || height == 0 || width > DATAFILE_MAX_SIDE || height > DATAFILE_MAX_SIDE)
        return false;
    if (width * height > left.pixels)
        return false;
    left.pixels -= width * height;
    return true;
}

bool check_bitmap(reader data, budget &left)
{
    std::size_t bits, width, height;
    if (!read_16(data, bits) || !read_16(data, width) || !read_16(data, height))
        return false;
    std::size_t pixel_bytes;
    switch (bits) {
    case 8:
        pixel_bytes = 1;
        break;
    case 15:
    case 16:
        pixel_bytes = 2;
        break;
    case 24:
    case 32: // 32-bit images are stored without their fourth byte
        pixel_bytes = 3;
        break;
    case 0x10000 - 32: // -32: true RGBA
        pixel_bytes = 4;
        break;
    default:
        return false;
    }
    if (!take_pixels(width, height, left))
        return false;
    return data.left == width * height * pixel_bytes;
}

// Only the font layout that the tools have written since the library's 3.9 series: ranges of
// glyphs, each glyph bit-packed (mono) or one byte a pixel.
bool check_font(reader data, budget &left)
{
    std::size_t format, ranges;
    if (!read_16(data, format) || format != 0 || !read_16(data, ranges) || ranges == 0)
        return false;
    if (ranges > data.left / font_range_bytes)
        return false;
    for (std::size_t range = 0; range < ranges; range++) {
        std::size_t mono;
        std::int32_t first, last;
        if (!read_8(data, mono) || mono > 1 || !read_32(data, first) || !read_32(data, last))
            return false;
        // An empty range (last just before first) is what the tools write for no glyphs.
        if (first < 0 || last > last_character || last < first - 1)
            return false;
        std::size_t glyphs = static_cast<std::size_t>(last - first + 1);
        if (glyphs > data.left / glyph_header_bytes)
            return false;
        for (std::size_t glyph = 0; glyph < glyphs; glyph++) {
            std::size_t width, height;
            reader pixels;
            if (!read_16(data, width) || !read_16(data, height) ||
                !take_pixels(width, height, left))
                return false;
            std::size_t size = mono ? (width + 7) / 8 * height : width * height;
            if (!read_bytes(data, size, pixels))
                return false;
        }
    }
    return data.left == 0;
}

bool check_sample(reader data)
{
    std::size_t bits, frequency;
    std::int32_t length;
    if (!read_16(data, bits) || !read_16(data, frequency) || !read_32(data, length))
        return false;
    // Negative depths are stereo.
    std::size_t frame_bytes;
    switch (bits) {
    case 8:
        frame_bytes = 1;
        break;
    case 16:
    case 0x10000 - 8:
        frame_bytes = 2;
        break;
    case 0x10000 - 16:
        frame_bytes = 4;
        break;
    default:
        return false;
    }
    if (length < 1 || static_cast<std::size_t>(length) > data.left / frame_bytes)
        return false;
    return data.left == static_cast<std::size_t>(length) * frame_bytes;
}

bool check_midi(reader data)
{
    std::size_t divisions;
    if (!read_16(data, divisions))
        return false;
    for (std::size_t track = 0; track < midi_tracks; track++) {
        std::int32_t length;
        reader events;
        if (!read_32(data, length) || length < 0 ||
            !read_bytes(data, static_cast<std::size_t>(length), events))
            return false;
    }
    return data.left == 0;
}

bool check_objects(reader &in, std::size_t depth, int bitmaps, budget &left);

bool check_payload(std::int32_t type, reader data, std::size_t depth, budget &left)
{
    for (std::int32_t refused : refused_types) {
        if (type == refused)
            return false;
    }
    if (type == id_bitmap)
        return check_bitmap(data, left);
    if (type == id_palette)
        return data.left == palette_bytes;
    if (type == id_font)
        return check_font(data, left);
    if (type == id_sample)
        return check_sample(data);
    if (type == id_midi)
        return check_midi(data);
    if (type == id_file) {
        if (depth >= DATAFILE_MAX_NESTING)
            return false;
        // The loader reads a nested list until its count is met; bytes it would leave behind
        // mean the object was not written as a datafile.
        return check_objects(data, depth + 1, 0, left) && data.left == 0;
    }
    // Every other type is kept as a block of bytes.
    return true;
}

bool check_object(reader &in, std::size_t depth, std::int32_t &type, budget &left)
{
    for (;;) {
        if (!read_32(in, type))
            return false;
        if (type != id_property)
            break;
        if (!check_property(in))
            return false;
    }
    std::int32_t stored, unpacked;
    reader data;
    if (!read_32(in, stored) || !read_32(in, unpacked) || stored < 0)
        return false;
    if (!read_bytes(in, static_cast<std::size_t>(stored), data))
        return false;
    if (unpacked >= 0) {
        if (unpacked != stored)
            return false;
        return check_payload(type, data, depth, left);
    }
    // A negative size marks an object packed on its own, to unpack to exactly -size bytes.
    if (unpacked == INT32_MIN)
        return false;
    std::size_t size = static_cast<std::size_t>(-unpacked);
    if (size > left.bytes || size > data.left * max_unpack_ratio)
        return false;
    std::vector<unsigned char> bytes;
    bytes.reserve(size);
    if (!datafile_unpack(data.at, data.left, size, bytes) || bytes.size() != size)
        return false;
    left.bytes -= size;
    return check_payload(type, reader{bytes.data(), bytes.size()}, depth, left);
}

bool check_objects(reader &in, std::size_t depth, int bitmaps, budget &left)
{
    std::int32_t count;
    if (!read_32(in, count) || count < 0 || count < bitmaps)
        return false;
    if (static_cast<std::size_t>(count) > in.left / min_object_bytes)
        return false;
    for (std::int32_t object = 0; object < count; object++) {
        std::int32_t type;
        if (!check_object(in, depth, type, left))
            return false;
        if (object < bitmaps && type != id_bitmap)
            return false;
    }
    return true;
}

bool check_stream(reader in, int bitmaps, budget &left)
{
    std::int32_t magic;
    if (!read_32(in, magic) || magic != id_datafile_magic)
        return false;
    // Anything after the last object means the counts and sizes do not describe this file.
    return check_objects(in, 0, bitmaps, left) && in.left == 0;
}

} // namespace

bool datafile_bytes_are_loadable(const unsigned char *bytes, std::size_t size, int bitmaps)
{
    if (bitmaps < 0 || size > DATAFILE_MAX_BYTES)
        return false;
    reader file{bytes, size};
    std::int32_t magic;
    if (!read_32(file, magic))
        return false;
    budget left{DATAFILE_MAX_BYTES, DATAFILE_MAX_PIXELS};
    if (magic == id_unpacked)
        return check_stream(file, bitmaps, left);
    if (magic != id_packed)
        return false;
    std::vector<unsigned char> stream;
    if (!datafile_unpack(file.at, file.left, left.bytes, stream))
        return false;
    left.bytes -= stream.size();
    return check_stream(reader{stream.data(), stream.size()}, bitmaps, left);
}

bool datafile_is_loadable(const char *path)
{
    std::vector<unsigned char> bytes;
    return read_whole_file(path, DATAFILE_MAX_BYTES, bytes) &&
           datafile_bytes_are_loadable(bytes.data(), bytes.size(), 0);
}
