// Hand-made datafiles, one per field that matters, with the verdict each must get; those that
// pass must load.
#include "content/scene_objects.h"
#include "datafile/datafile_check.h"
#include "tests/robust/datafile_bytes.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{

// Each entry pairs a way to build a file with the verdict expected of it, and the parameterised
// test below runs them one at a time. The bytes go first to the checker from a guarded memory
// page, then to disk for the path-based check, and those expected to pass are finally loaded by
// the library. The small helpers before the table build well-formed pieces and then damage one
// spot by offset, so they depend on the exact layout the shared builders write.
struct datafile_case {
    const char *name;
    // A function rather than ready bytes, so a file is built when its test runs and not while the
    // table is initialised.
    std::function<bytes()> make;
    bool loadable;
    // How many leading bitmaps the check is asked to insist on. Zero lets a case test a short list
    // or a non-bitmap without being refused for that alone.
    int bitmaps = SCENE_OBJECTS;
};

bytes bitmap(int bits, int width, int height)
{
    return object("BMP ", bitmap_data(bits, width, height));
}

// A chain of `levels` nested datafiles, each holding a bitmap and the next level.
bytes nested(int levels)
{
    // nested(1) is a datafile with one bitmap; nested(3) is a datafile in a datafile in a
    // datafile. Each call adds exactly one "FILE" layer, which is what the cases at the nesting
    // limit count on.
    std::vector<bytes> inner = {bitmap(16, 2, 2)};
    if (levels > 1)
        inner.push_back(nested(levels - 1));
    return object("FILE", object_list(inner));
}

// A plain file of the scene's count of small bitmaps with object n replaced by the object given.
bytes scene_with_object(int n, const bytes &replacement)
{
    // The count stays right and the other objects stay valid, so the verdict turns on the
    // replacement. n must be below SCENE_OBJECTS, or nothing is replaced.
    std::vector<bytes> objects;
    for (int i = 0; i < SCENE_OBJECTS; i++)
        objects.push_back(i == n ? replacement : bitmap(16, 3, 2));
    return unpacked_file(object_list(objects));
}

// The file with the 32-bit field at byte offset `at` set to value.
bytes patched(bytes file, std::size_t at, std::int32_t value)
{
    // Overwrites in place in a copy, so no other size or offset moves. The four bytes from `at`
    // must lie inside the file.
    bytes v;
    put_32(v, value);
    std::memcpy(&file[at], v.data(), 4);
    return file;
}

// The first object's fields in the scene list: after "slh." "ALL." and the count (12 bytes),
// the NAME property "B0" takes 14 bytes, then type, stored size and unpacked size.
constexpr std::size_t first_property_size = 12 + 8;
// The property ends at 12 + 14 = 26 and the type fills 26 to 29, so the stored size is at 30 and
// the unpacked size at 34. A change to the name scene_list gives its first bitmap moves both.
constexpr std::size_t first_stored_size = 12 + 14 + 4;
constexpr std::size_t first_unpacked_size = first_stored_size + 4;

// The file without its last `drop` bytes.
bytes cut(bytes file, std::size_t drop)
{
    // drop must not exceed the file's size, or the subtraction wraps round.
    file.resize(file.size() - drop);
    return file;
}

// Lets a braced list of objects stand where the builders take a vector.
std::vector<bytes> raw_objects(std::initializer_list<bytes> list)
{
    return list;
}

// Names must stay distinct after case_name has replaced their punctuation, since the test
// framework refuses duplicate test names. A case without a last number asks for the scene's full
// count of bitmaps.
const datafile_case cases[] = {
    // Files as the tools write them.
    {"plain scene", [] { return unpacked_file(scene_list()); }, true},
    {"packed scene", [] { return packed_file(scene_list()); }, true},
    {"objects packed one by one",
     [] {
         // Two layers of packing: objects packed singly, then the whole list packed again as a
         // file. The nested datafile after the bitmaps is packed as an object too.
         std::vector<bytes> objects;
         for (int n = 0; n < SCENE_OBJECTS; n++)
             objects.push_back(packed_object("BMP ", bitmap_data(n % 2 ? 24 : 8, 4, 3)));
         objects.push_back(packed_object("FILE", object_list({bitmap(15, 2, 5)})));
         return packed_file(object_list(objects));
     },
     true},
    {"extra objects after the bitmaps",
     [] {
         // Ids the loader has no special reading for, such as "info" and "ZZZZ", must pass as
         // plain blocks, and so must an object of size 0. `bytes(40, 7)` is forty bytes of value
         // 7; with braces it would be two bytes.
         return unpacked_file(scene_list(
             raw_objects({object("DATA", bytes(40, 7)), object("DATA", {}),
                          object("PAL ", bytes(1024, 9)), object("info", bytes(5, 1)),
                          object("ZZZZ", bytes(3, 2)), nested(2), object("FLIC", bytes(9, 3))})));
     },
     true},
    {"properties empty and in UTF-8",
     [] {
         // The first property has size 0, so its header is followed directly by the next "prop".
         bytes props = property("NAME", "");
         // The literal is split because a hex escape takes as many hex digits as follow it: \x9F
         // joined to the "e" would be read as \x9Fe. The text has two-byte and three-byte
         // sequences.
         append(props, property("ORIG", "gr\xC3\xBC\xC3\x9F"
                                        "e/\xE2\x82\xAC.bmp"));
         return unpacked_file(scene_list({object("DATA", bytes(1, 0), props)}));
     },
     true},
    {"no bitmaps asked of a short file", [] { return unpacked_file(object_list({})); }, true, 0},

    // Magic numbers.
    {"empty file", [] { return bytes{}; }, false},
    {"unknown magic",
     [] {
         // Byte 3 is the last of "slh.", the character that tells plain from packed.
         bytes file = unpacked_file(scene_list());
         file[3] = '?';
         return file;
     },
     false},
    {"appended-data magic",
     [] {
         bytes file = unpacked_file(scene_list());
         file[3] = '+';
         return file;
     },
     false},
    {"magic alone",
     [] {
         return bytes{'s', 'l', 'h', '.'};
     },
     false},
    {"packed magic alone",
     [] {
         return bytes{'s', 'l', 'h', '!'};
     },
     false},
    {"wrong datafile magic",
     [] {
         // Byte 7 is the last of "ALL.", so the outer magic is still right.
         bytes file = unpacked_file(scene_list());
         file[7] = '!';
         return file;
     },
     false},

    // Counts.
    {"count past the objects",
     [] { return patched(unpacked_file(scene_list()), 8, SCENE_OBJECTS + 1); }, false},
    {"count huge", [] { return patched(unpacked_file(scene_list()), 8, 0x7fffffff); }, false},
    {"count negative", [] { return patched(unpacked_file(scene_list()), 8, -1); }, false},
    {"count short of the objects",
     [] { return patched(unpacked_file(scene_list()), 8, SCENE_OBJECTS - 1); }, false},
    {"fewer objects than the scene has",
     [] {
         // Count and objects agree here. The list is one short of the number of bitmaps asked for,
         // and that alone must refuse it.
         std::vector<bytes> objects(SCENE_OBJECTS - 1, bitmap(16, 2, 2));
         return unpacked_file(object_list(objects));
     },
     false},
    {"bytes after the last object",
     [] {
         // The list must end exactly where the file does, so one spare byte is enough for a
         // refusal.
         bytes file = unpacked_file(scene_list());
         file.push_back(0);
         return file;
     },
     false},
    {"bitmaps asked for are negative", [] { return unpacked_file(scene_list()); }, false, -1},

    // Properties.
    {"property size past the end",
     [] {
         // The text starts at offset 24, so a size equal to the whole file's reaches 24 bytes past
         // the end.
         bytes file = unpacked_file(scene_list());
         return patched(file, first_property_size, static_cast<std::int32_t>(file.size()));
     },
     false},
    {"property size negative",
     [] { return patched(unpacked_file(scene_list()), first_property_size, -2); }, false},
    {"property header cut short",
     [] {
         // The list promises one object but holds 6 bytes of a 12-byte property header. No bitmaps
         // are asked for, so the missing scene is not what refuses it.
         bytes list;
         put_32(list, 1);
         put_id(list, "prop");
         list.push_back('N');
         list.push_back('A');
         return unpacked_file(list);
     },
     false, 0},
    {"property text one byte short at the end of the file",
     [] {
         bytes list;
         put_32(list, 1);
         // The size field still says 3 while two bytes of text remain. As these are the file's
         // last bytes, a reader that trusts the size runs into the guard page.
         append(list, cut(property("NAME", "abc"), 1));
         return unpacked_file(list);
     },
     false, 0},
    {"property with a UTF-8 sequence cut short",
     [] { return unpacked_file(scene_list({object("DATA", {}, property("NAME", "ab\xE2\x82"))})); },
     false},
    {"property with a stray continuation byte",
     [] { return unpacked_file(scene_list({object("DATA", {}, property("NAME", "\x80"))})); },
     false},
    {"property holding a NUL",
     [] {
         // Built from a count because a string made from a literal would stop at the first NUL and
         // leave the text empty.
         return unpacked_file(
             scene_list({object("DATA", {}, property("NAME", std::string(2, 0)))}));
     },
     false},
    {"property typed as the end marker",
     [] {
         // As a 32-bit number this id is -1, the value that ends a loaded datafile's array.
         return unpacked_file(scene_list({object("DATA", {}, property("\xFF\xFF\xFF\xFF", "x"))}));
     },
     false},

    // Object sizes.
    {"stored size past the end",
     [] {
         // Both sizes get the same value, so the refusal cannot come from their being different.
         bytes file = unpacked_file(scene_list());
         return patched(patched(file, first_stored_size, 1 << 20), first_unpacked_size, 1 << 20);
     },
     false},
    {"stored size negative",
     [] {
         // Equal again, so it is the sign that matters. Converted to an unsigned length without a
         // check, -6 would become enormous.
         bytes file = unpacked_file(scene_list());
         return patched(patched(file, first_stored_size, -6), first_unpacked_size, -6);
     },
     false},
    {"stored and unpacked sizes differ",
     [] { return patched(unpacked_file(scene_list()), first_unpacked_size, 5); }, false},
    {"file cut inside an object", [] { return cut(unpacked_file(scene_list()), 3); }, false},
    {"file cut at an object boundary",
     [] {
         // The cut removes the last object whole, 12 + 4 = 16 bytes. What is left is well formed
         // except that the count still includes it.
         bytes last = object("DATA", bytes(4, 4));
         return cut(unpacked_file(scene_list({last})), last.size());
     },
     false},

    // Packing.
    {"packed file cut inside a match",
     [] {
         bytes file = unpacked_file(scene_list());
         bytes packed = {'s', 'l', 'h', '!'};
         // Starts at byte 4 to leave out the plain "slh.", so the packed stream begins with "ALL."
         // as in packed_file.
         bytes literals = pack_literals(bytes(file.begin() + 4, file.end()));
         append(packed, literals);
         // A flag byte announcing a match, then one byte of its two.
         packed.push_back(0x00);
         packed.push_back(0x12);
         return packed;
     },
     false},
    {"packed file cut at a token",
     [] {
         // Literals take one byte each, so the cut leaves no token half done. The stream simply
         // unpacks to fewer bytes than its list needs.
         bytes packed = packed_file(scene_list());
         return cut(packed, 5);
     },
     false},
    {"packed object unpacking short of its size",
     [] {
         // With no properties in front, bytes 8 to 11 are the unpacked size. -18 ends in EE, and
         // one less makes ED, which is -19: the tokens still give 18 bytes, one fewer than
         // claimed.
         bytes o = packed_object("BMP ", bitmap_data(16, 3, 2));
         o[11] = static_cast<unsigned char>(o[11] - 1); // unpacked size -18 -> -19
         return scene_with_object(4, o);
     },
     false},
    {"packed object unpacking past its size",
     [] {
         // The other direction: EE becomes EF, -17, and the 18 unpacked bytes are one too many for
         // the claim.
         bytes o = packed_object("BMP ", bitmap_data(16, 3, 2));
         o[11] = static_cast<unsigned char>(o[11] + 1); // unpacked size -18 -> -17
         return scene_with_object(4, o);
     },
     false},
    {"packed object claiming more than its bytes can hold",
     [] {
         // Ten bytes pack to 12, yet the size claims 2147483647. A reader that took the claim at
         // its word would try to reserve 2 GB.
         bytes o = packed_object("DATA", bytes(10, 1));
         return unpacked_file(scene_list({patched(o, 8, -0x7fffffff)}));
     },
     false},
    {"packed object of the most negative size",
     [] {
         // The one 32-bit value whose negation does not fit in 32 bits, so a plain sign change
         // would overflow.
         bytes o = packed_object("DATA", bytes(10, 1));
         return unpacked_file(scene_list({patched(o, 8, INT32_MIN)}));
     },
     false},

    // Bitmaps.
    {"every depth the library stores",
     [] {
         // Six depths at four widths make 24 bitmaps. As this case asks for the full scene, it
         // passes only while SCENE_OBJECTS is at most 24.
         std::vector<bytes> objects;
         for (int bits : {8, 15, 16, 24, 32, -32})
             for (int n = 0; n < 4; n++)
                 objects.push_back(bitmap(bits, n + 1, 3));
         return unpacked_file(object_list(objects));
     },
     true},
    {"bitmap one byte short",
     [] {
         // The data is shortened before object() measures it, so both object sizes are right at
         // 17. The fault is in the header alone, whose 3x2 at 16 bits needs 6 + 12 = 18.
         bytes data = bitmap_data(16, 3, 2);
         data.pop_back();
         return scene_with_object(7, object("BMP ", data));
     },
     false},
    {"bitmap one byte over",
     [] {
         // 3x2 at 24 bits needs 6 + 18 = 24 bytes; the object holds 25. The size must match
         // exactly, not just suffice.
         bytes data = bitmap_data(24, 3, 2);
         data.push_back(0);
         return scene_with_object(7, object("BMP ", data));
     },
     false},
    {"32-bit bitmap stored with four bytes a pixel",
     [] {
         // The pixels are laid out for depth -32, 24 bytes, and the depth is then rewritten from
         // FF E0 to 00 20. Depth 32 stores three bytes a pixel, so 18 were due.
         bytes data = bitmap_data(-32, 3, 2);
         data[1] = 32;
         data[0] = 0;
         return scene_with_object(7, object("BMP ", data));
     },
     false},
    {"bitmap header cut short",
     [] {
         // Three of the header's six bytes: the depth is complete, the width is not.
         return scene_with_object(0, object("BMP ", {0, 16, 0}));
     },
     false},
    {"depth 0", [] { return scene_with_object(1, bitmap(0, 2, 2)); }, false},
    {"depth 1", [] { return scene_with_object(1, bitmap(1, 2, 2)); }, false},
    {"depth 12", [] { return scene_with_object(1, bitmap(12, 2, 2)); }, false},
    {"depth -16", [] { return scene_with_object(1, bitmap(-16, 2, 2)); }, false},
    {"depth -8", [] { return scene_with_object(1, bitmap(-8, 2, 2)); }, false},
    {"depth 64", [] { return scene_with_object(1, bitmap(64, 2, 2)); }, false},
    {"width 0", [] { return scene_with_object(2, bitmap(16, 0, 2)); }, false},
    {"height 0", [] { return scene_with_object(2, bitmap(16, 2, 0)); }, false},
    {"width past the side limit", [] { return scene_with_object(2, bitmap(8, 0x8000, 1)); }, false},
    {"widest bitmap", [] { return scene_with_object(2, bitmap(8, DATAFILE_MAX_SIDE, 1)); }, true},
    {"bitmaps together past the pixel limit",
     [] {
         // Each has 9,000,000 pixels, and together they make 18,000,000 on top of the scene's own.
         // The case is about a total kept across objects, not about one bitmap's size.
         return unpacked_file(scene_list({bitmap(8, 3000, 3000), bitmap(8, 3000, 3000)}));
     },
     false},

    // Nesting.
    {"nesting at the limit",
     [] { return unpacked_file(scene_list({nested(DATAFILE_MAX_NESTING)})); }, true},
    {"nesting past the limit",
     [] { return unpacked_file(scene_list({nested(DATAFILE_MAX_NESTING + 1)})); }, false},
    {"empty nested datafile",
     [] { return unpacked_file(scene_list({object("FILE", object_list({}))})); }, true},
    {"nested datafile packed as one object",
     [] {
         // Packing at three depths: a packed bitmap in a packed datafile in a packed file. The
         // check has to unpack the middle layer before it can find the inner one.
         return packed_file(scene_list(
             {packed_object("FILE", object_list({packed_object("BMP ", bitmap_data(8, 4, 4)),
                                                 object("DATA", bytes(3, 3))}))}));
     },
     true},
    {"nested count past its data",
     [] {
         // Byte 3 is the low byte of the nested count, changed from 1 to 2. The outer count and
         // the sizes of the "FILE" object stay right, so the error shows only inside.
         bytes list = object_list({bitmap(16, 2, 2)});
         list[3] = 2;
         return unpacked_file(scene_list({object("FILE", list)}));
     },
     false},
    {"nested datafile with bytes left over",
     [] {
         // The extra byte belongs to the nested data, whose size includes it. A nested list must
         // end exactly where its object does, like the outer one.
         bytes list = object_list({bitmap(16, 2, 2)});
         list.push_back(0);
         return unpacked_file(scene_list({object("FILE", list)}));
     },
     false},
    {"nested bitmap of odd depth",
     [] { return unpacked_file(scene_list({object("FILE", object_list({bitmap(7, 2, 2)}))})); },
     false},

    // Types in the places of the scene's bitmaps, and types the loader parses in ways of its own.
    {"object 11 a block of bytes",
     [] { return scene_with_object(11, object("DATA", bytes(8, 0))); }, false},
    {"last scene object a palette",
     [] { return scene_with_object(SCENE_OBJECTS - 1, object("PAL ", bytes(1024, 0))); }, false},
    {"object 0 a nested datafile",
     [] { return scene_with_object(0, object("FILE", object_list({bitmap(16, 2, 2)}))); }, false},
    {"the same with no bitmaps asked",
     [] { return scene_with_object(11, object("DATA", bytes(8, 0))); }, true, 0},
    {"palette one byte short",
     [] { return unpacked_file(scene_list({object("PAL ", bytes(1023, 0))})); }, false},
    // Fonts, samples and MIDI files are read field by field by the loader, so by the check.
    {"fonts, samples and MIDI",
     [] {
         // The third font runs from 0x20 to 0x1f: a last character one below the first is an empty
         // range with no glyphs, and passes. The case below with 'A' to '?' ends two below its
         // first and is refused. The last MIDI has 32 tracks of length 0.
         return unpacked_file(scene_list(
             raw_objects({object("FONT", font_data(true, 'A', 'Z', 9, 12)),
                          object("FONT", font_data(false, 0x400, 0x403, 5, 7)),
                          object("FONT", font_data(true, 0x20, 0x1f, 8, 8)),
                          object("SAMP", sample_data(8, 30)), object("SAMP", sample_data(-8, 7)),
                          object("SAMP", sample_data(16, 5)), object("SAMP", sample_data(-16, 3)),
                          object("MIDI", midi_data({4, 0, 9})), object("MIDI", midi_data({}))})));
     },
     true},
    {"font in the old 8x8 layout",
     [] {
         // Sets the first 16-bit number to 8, where the layout font_data writes has 0. The rest is
         // 95 blocks of eight bytes.
         bytes data(2 + 95 * 8, 0);
         data[1] = 8;
         return unpacked_file(scene_list({object("FONT", data)}));
     },
     false},
    {"font of no ranges",
     [] {
         // A valid first number followed by a range count of 0.
         return unpacked_file(scene_list({object("FONT", {0, 0, 0, 0})}));
     },
     false},
    {"font range flag neither mono nor colour",
     [] {
         // Byte 4 is the range's flag, after the two 16-bit numbers. The check takes 0 and 1,
         // while the library-style reading in map_font would treat 2 as mono.
         bytes data = font_data(true, 'A', 'A', 8, 8);
         data[4] = 2;
         return unpacked_file(scene_list({object("FONT", data)}));
     },
     false},
    {"font range ending before it starts",
     [] { return unpacked_file(scene_list({object("FONT", font_data(true, 'A', '?', 8, 8))})); },
     false},
    {"font range past the last character",
     [] {
         // The last character fills bytes 9 to 12. Built at the highest code point, 00 10 FF FF,
         // it is raised by one to 00 11 00 00.
         bytes data = font_data(true, 0x10FFFF, 0x10FFFF, 8, 8);
         data[10] = 0x11;
         data[11] = 0;
         data[12] = 0; // last 0x110000
         return unpacked_file(scene_list({object("FONT", data)}));
     },
     false},
    {"font with more glyphs than bytes",
     [] {
         // Two 8x8 glyphs take 2 * (4 + 8) = 24 bytes, but the range now promises 983042, each
         // needing at least its four bytes of width and height.
         bytes data = font_data(true, 'A', 'B', 8, 8);
         data[10] = 0x0f; // last 0x0f0042, a million glyphs in 24 bytes
         return unpacked_file(scene_list({object("FONT", data)}));
     },
     false},
    {"font glyph cut short",
     [] {
         // Each glyph takes 4 + 16 = 20 bytes, so the second is left with 15 of its 16 pixels.
         bytes data = font_data(false, 'A', 'B', 4, 4);
         data.pop_back();
         return unpacked_file(scene_list({object("FONT", data)}));
     },
     false},
    {"font glyph of no width",
     [] { return unpacked_file(scene_list({object("FONT", font_data(true, 'A', 'A', 0, 8))})); },
     false},
    {"sample of odd depth",
     [] { return unpacked_file(scene_list({object("SAMP", sample_data(12, 4))})); }, false},
    {"sample longer than its data",
     [] {
         // The header still says 4 frames, 8 bytes at 16 bits, while 6 remain. The resize comes
         // before object(), so the object's own sizes agree with the data.
         bytes data = sample_data(16, 4);
         data.resize(data.size() - 2);
         return unpacked_file(scene_list({object("SAMP", data)}));
     },
     false},
    {"sample of no length",
     [] { return unpacked_file(scene_list({object("SAMP", sample_data(8, 0))})); }, false},
    {"MIDI track past the end",
     [] {
         // The first track's length fills bytes 2 to 5, after the 16-bit number at the start.
         bytes data = midi_data({4});
         data[3] = 0x10; // 0x100004 bytes
         return unpacked_file(scene_list({object("MIDI", data)}));
     },
     false},
    {"MIDI track of negative length",
     [] {
         // The top byte of the first length turns 0 into FF000000, which is -16777216 when read as
         // signed.
         bytes data = midi_data({});
         data[2] = 0xff;
         return unpacked_file(scene_list({object("MIDI", data)}));
     },
     false},
    {"MIDI with bytes after its tracks",
     [] {
         // 2 + 32 * 4 + 1 = 131 bytes are accounted for and the object holds 132. The tracks must
         // use up the data exactly.
         bytes data = midi_data({1});
         data.push_back(0);
         return unpacked_file(scene_list({object("MIDI", data)}));
     },
     false},
    {"RLE sprite", [] { return unpacked_file(scene_list({object("RLE ", bytes(16, 0))})); }, false},
    {"compiled sprite",
     [] { return unpacked_file(scene_list({object("CMP ", bitmap_data(16, 2, 2))})); }, false},
    {"mode-X sprite",
     [] { return unpacked_file(scene_list({object("XCMP", bitmap_data(16, 2, 2))})); }, false},
    {"object typed as the end marker",
     [] { return unpacked_file(scene_list({object("\xFF\xFF\xFF\xFF", bytes(4, 0))})); }, false},
};

class datafile_cases : public testing::TestWithParam<datafile_case>
{
};

// The check's verdict on the file placed at the very end of a readable page, with a page after
// it that cannot be read: a check that reads even one byte past the end then stops the test with
// a fault, with AddressSanitizer or without (a vector's spare capacity would hide such a read).
bool loadable_at_page_end(const bytes &file, int bitmaps)
{
    const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages and adds one, so even an empty file has a readable page before the
    // guard. With 4096-byte pages, 5000 bytes give 8192 + 4096 = 12288.
    const std::size_t readable = (file.size() + page - 1) / page * page + page;
    void *mapped =
        mmap(nullptr, readable + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::runtime_error("no memory for the guarded copy");
    unsigned char *end = static_cast<unsigned char *>(mapped) + readable;
    // The protection works on whole pages and needs an aligned start, which `end` has because
    // readable is a multiple of the page size.
    if (mprotect(end, page, PROT_NONE) != 0)
        throw std::runtime_error("no guard page after the copy");
    // An empty vector may return a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!file.empty())
        std::memcpy(end - file.size(), file.data(), file.size());
    // The file's last byte is the last readable one, so its start has whatever alignment its size
    // dictates. For an empty file the pointer is the guard page itself, and reading anything
    // through it faults.
    const bool loadable = datafile_bytes_are_loadable(end - file.size(), file.size(), bitmaps);
    munmap(mapped, readable + page);
    return loadable;
}

// Tests are listed under the case's name, not its bytes.
void PrintTo(const datafile_case &c, std::ostream *out)
{
    *out << c.name;
}

// The three steps test different things: the verdict against the table, the path-based check
// against the in-memory one, and the library's own loader against a passing verdict.
TEST_P(datafile_cases, verdict_and_load)
{
    const datafile_case &c = GetParam();
    bytes file = c.make();
    EXPECT_EQ(loadable_at_page_end(file, c.bitmaps), c.loadable);
    // Read from disk, the file gets the verdict its bytes get when no bitmaps are asked of them.
    std::string path = scratch_path("case.dat");
    write_file(path, file);
    // Compared with the in-memory verdict for 0 bitmaps and not with c.loadable, because the two
    // can differ: a scene whose object 11 is a data block is refused when bitmaps are asked for,
    // but passes when none are.
    EXPECT_EQ(datafile_is_loadable(path.c_str()),
              datafile_bytes_are_loadable(file.data(), file.size(), 0));
    // Files due to be refused are not given to the library. The count may exceed the number asked
    // for, since bitmaps placed directly after the scene's are counted too. A failed load returns
    // -1 and fails the comparison, as passing cases ask for 0 or more.
    if (c.loadable) {
        EXPECT_GE(loaded_bitmaps(path), c.bitmaps);
    }
}

std::string case_name(const testing::TestParamInfo<datafile_case> &info)
{
    std::string name;
    // Test names may hold letters, digits and underscores, so "depth -8" becomes "depth__8". The
    // cast matters because isalnum is undefined for negative char values.
    for (const char *p = info.param.name; *p; p++)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// The case name ends the full test name, as in table/datafile_cases.verdict_and_load/plain_scene,
// which is the form a filter has to match.
INSTANTIATE_TEST_SUITE_P(table, datafile_cases, testing::ValuesIn(cases), case_name);

TEST(datafile_path, only_regular_files_are_read)
{
    EXPECT_FALSE(datafile_is_loadable(scratch_path("no such file.dat").c_str()));
    std::string dir = scratch_path("a directory");
    std::filesystem::create_directory(dir);
    EXPECT_FALSE(datafile_is_loadable(dir.c_str()));
    // A pipe with no writer would hold a blocking open forever.
    std::string pipe = scratch_path("a pipe");
    // An assertion, not an expectation: if the pipe could not be made, the check below would pass
    // merely because the path is missing.
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    EXPECT_FALSE(datafile_is_loadable(pipe.c_str()));
}

} // namespace
