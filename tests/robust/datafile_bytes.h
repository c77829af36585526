// Hand-built datafile bytes, a map of the fields of well-formed ones, and the library's view of
// them, shared by the robustness tests.
#pragma once

#include "tests/support/test_support.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Big-endian numbers and four-character ids, as the datafile format stores them.
void put_32(bytes &out, std::int32_t value);
void put_16(bytes &out, int value);
void put_id(bytes &out, const char *id);
void append(bytes &out, const bytes &more);

// A property, to be placed in front of an object's type.
bytes property(const char *type, const std::string &text);

// An object stored as it is, its stored and unpacked sizes alike.
bytes object(const char *type, const bytes &data, const bytes &properties = {});

// An object packed on its own, as the dat tool's -c1 writes it.
bytes packed_object(const char *type, const bytes &data, const bytes &properties = {});

// A bitmap's data: depth, width, height and a pattern of pixels at the size the depth stores.
bytes bitmap_data(int bits, int width, int height);

// A list of objects with its count in front: the top of a file or a nested datafile's data.
bytes object_list(const std::vector<bytes> &objects);

// As many small bitmaps as the scene has, at mixed depths, followed by the extra objects given.
bytes scene_list(const std::vector<bytes> &extra = {});

// Data of the other types the loader reads field by field: a font of one range of glyphs (mono
// bit-packed, or one byte a pixel), a sample, and a MIDI file of 32 tracks.
bytes font_data(bool mono, std::int32_t first, std::int32_t last, int width, int height);
bytes sample_data(int bits, std::int32_t length);
bytes midi_data(const std::vector<std::int32_t> &track_lengths);

// Whole files around a list: "slh." plain, or "slh!" with the rest packed.
bytes unpacked_file(const bytes &list);
bytes packed_file(const bytes &list);

// A valid LZSS stream that holds the data as literal tokens alone.
bytes pack_literals(const bytes &data);

// The numeric fields of a well-formed object list, located so mutations can hit them. `room` is
// the number of bytes from the end of the field to the end of the region that holds it, so a
// size one past that points past the end; `nesting` counts the datafiles around the field.
enum field_kind {
    FIELD_COUNT,
    FIELD_ID,
    FIELD_PROPERTY_TYPE,
    FIELD_SIZE,
    FIELD_BITS,
    FIELD_SIDE,
    FIELD_FLAG,
};
struct field {
    std::size_t offset, width;
    field_kind kind;
    std::int64_t value;
    std::size_t room;
    int nesting;
};

// Walks a stream that starts with "ALL." (a plain file after its magic, or a packed file's
// unpacked stream), into bitmaps, fonts, samples, MIDI files and nested datafiles. Objects
// packed on their own are mapped as far as their size fields.
std::vector<field> map_fields(const bytes &stream);

// The library started once without a display, at 16 bits as in the piece.
void start_library();

// The library's own reading of a file through its packfile layer, magic removed; false when it
// cannot open it.
bool library_read(const std::string &path, bytes &out);

// Loads the file with load_datafile and counts the leading objects that are 16-bit bitmaps;
// -1 when the loader returns nothing. The data is unloaded again.
int loaded_bitmaps(const std::string &path);
