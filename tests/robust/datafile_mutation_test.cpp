// Deterministic mutations of real datafiles through the check and, when it lets them through,
// the library's loader: nothing may crash, and every accepted file must load whole.
#include "content/scene_objects.h"
#include "datafile/datafile_check.h"
#include "datafile/datafile_unpack.h"
#include "tests/robust/datafile_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>

namespace
{

constexpr int scene_bitmaps = SCENE_OBJECTS;

struct base_file {
    std::string name;
    bytes file;
};

bool is_packed(const bytes &file)
{
    return file.size() >= 4 && std::memcmp(file.data(), "slh!", 4) == 0;
}

void add_base(std::vector<base_file> &bases, const std::string &path)
{
    bases.push_back({std::filesystem::path(path).filename().string(), read_file(path)});
}

// Every type the check reads field by field, behind the scene's bitmaps.
bytes all_types_list()
{
    return scene_list({object("FONT", font_data(true, 'A', 'C', 8, 8)),
                       object("FONT", font_data(false, 0x100, 0x101, 3, 4)),
                       object("FONT", font_data(true, 0x20, 0x1f, 0, 0)),
                       object("SAMP", sample_data(8, 40)), object("SAMP", sample_data(-16, 9)),
                       object("MIDI", midi_data({12, 0, 5})), object("PAL ", bytes(1024, 21)),
                       object("FILE", object_list({object("BMP ", bitmap_data(24, 3, 3)),
                                                   object("SAMP", sample_data(16, 3))}))});
}

// The files to mutate, in groups of one test each: the files the tests' own build makes with
// the dat tool, hand-made files of every type the check reads, the piece's data file (required
// once its target is in the build), and the fixtures that hold a whole scene.
const char *const base_groups[] = {"dat_plain",       "dat_packed_objects", "dat_packed",
                                   "all_types_plain", "all_types_packed",   "scene_data",
                                   "fixtures"};

std::vector<std::string> fixture_paths();

std::vector<base_file> bases_in(const std::string &group)
{
    std::vector<base_file> bases;
    std::string own = std::string(ROBUST_DATA_DIR) + "/robust_c";
    if (group == "dat_plain")
        add_base(bases, own + "0.dat");
    if (group == "dat_packed_objects")
        add_base(bases, own + "1.dat");
    if (group == "dat_packed")
        add_base(bases, own + "2.dat");
    if (group == "all_types_plain")
        bases.push_back({"all types, plain", unpacked_file(all_types_list())});
    if (group == "all_types_packed")
        bases.push_back({"all types, packed", packed_file(all_types_list())});
    if (group == "scene_data")
        add_base(bases, std::string(ZIB_BUILD_DIR) + "/zibdata.dat");
    if (group == "fixtures") {
        for (const std::string &path : fixture_paths()) {
            bytes file = read_file(path);
            if (datafile_bytes_are_loadable(file.data(), file.size(), scene_bitmaps))
                add_base(bases, path);
        }
    }
    return bases;
}

std::vector<std::string> fixture_paths()
{
    std::vector<std::string> paths;
    std::filesystem::path dir = std::string(ZIB_BUILD_DIR) + "/fixtures";
    std::error_code error;
    for (const auto &entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.path().extension() == ".dat")
            paths.push_back(entry.path().string());
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

// The stream behind the magic: read by the library itself for packed files, so the mutations
// do not lean on the unpacker under test.
bytes stream_of(const std::string &name, const bytes &file)
{
    std::string path = scratch_path("base_" + name);
    write_file(path, file);
    bytes stream;
    EXPECT_TRUE(library_read(path, stream)) << name;
    return stream;
}

enum mutation_kind { MUTATION_TRUNCATED, MUTATION_NESTED, MUTATION_OTHER };
using mutation_sink = std::function<void(const std::string &what, const unsigned char *file,
                                         std::size_t size, mutation_kind, int levels)>;

void set_field(bytes &s, const field &f, std::int64_t value)
{
    for (std::size_t i = 0; i < f.width; i++)
        s[f.offset + i] = static_cast<unsigned char>(value >> (8 * (f.width - 1 - i)));
}

std::vector<std::int64_t> field_values(const field &f)
{
    std::int64_t room = static_cast<std::int64_t>(f.room);
    switch (f.kind) {
    case FIELD_COUNT:
    case FIELD_SIZE:
        return {0, -1, INT32_MIN, INT32_MAX, room, room + 1, f.value + 1, f.value - 1};
    case FIELD_ID: {
        std::vector<std::int64_t> ids = {-1, 0x7f7f7f7f};
        for (const char *id :
             {"FONT", "SAMP", "MIDI", "RLE ", "CMP ", "FILE", "BMP ", "PAL ", "prop"})
            ids.push_back(static_cast<std::int32_t>(
                static_cast<std::uint32_t>(id[0]) << 24 | static_cast<std::uint32_t>(id[1]) << 16 |
                static_cast<std::uint32_t>(id[2]) << 8 | static_cast<std::uint32_t>(id[3])));
        return ids;
    }
    case FIELD_PROPERTY_TYPE:
        return {-1, 0};
    case FIELD_BITS:
        return {0, 1, 8, 12, 15, 16, 24, 32, 0x10000 - 32, 0x10000 - 16, 0x7fff, 0xffff};
    case FIELD_SIDE:
        return {0, 1, f.value - 1, f.value + 1, 0x8000, 0xffff};
    case FIELD_FLAG:
        return {0, 1, 2, 0xff};
    }
    return {};
}

// A stream under mutation, kept as a plain file ("slh." and the stream) that the mutations
// change in place and put back, so that a large file is not copied for every mutant. A packed
// base's mutants are packed anew.
struct stream_file {
    bytes plain;
    bool packed;
    bytes scratch;
};

void emit(stream_file &f, std::size_t size, const std::string &what, mutation_kind kind, int levels,
          const mutation_sink &sink)
{
    if (!f.packed) {
        sink(what, f.plain.data(), size, kind, levels);
        return;
    }
    f.scratch = {'s', 'l', 'h', '!'};
    append(f.scratch, pack_literals(bytes(f.plain.begin() + 4, f.plain.begin() + size)));
    sink(what, f.scratch.data(), f.scratch.size(), kind, levels);
}

// Every mutation of one stream (the bytes after the magic), handed on as a whole file.
void mutate_stream(const bytes &stream, bool packed, test_random &random, const mutation_sink &sink)
{
    std::vector<field> fields = map_fields(stream);
    int nesting = 0;
    for (const field &f : fields)
        nesting = std::max(nesting, f.nesting);
    stream_file file{{'s', 'l', 'h', '.'}, packed, {}};
    append(file.plain, stream);
    const std::size_t whole = file.plain.size();

    std::vector<std::size_t> cuts;
    for (const field &f : fields) {
        cuts.push_back(f.offset);
        cuts.push_back(f.offset + 1);
        cuts.push_back(f.offset + f.width);
    }
    cuts.push_back(stream.size() - 1);
    std::sort(cuts.begin(), cuts.end());
    cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
    for (std::size_t at : cuts) {
        if (at < stream.size())
            emit(file, 4 + at, "cut at " + std::to_string(at), MUTATION_TRUNCATED, 0, sink);
    }

    for (const field &f : fields) {
        bytes original(stream.begin() + f.offset, stream.begin() + f.offset + f.width);
        field at_file = f;
        at_file.offset += 4;
        for (std::int64_t value : field_values(f)) {
            set_field(file.plain, at_file, value);
            if (!std::equal(original.begin(), original.end(), file.plain.begin() + at_file.offset))
                emit(file, whole,
                     "field at " + std::to_string(f.offset) + " = " + std::to_string(value),
                     MUTATION_OTHER, 0, sink);
        }
        std::copy(original.begin(), original.end(), file.plain.begin() + at_file.offset);
    }

    for (int n = 0; n < 200; n++) {
        int changes = n < 150 ? 1 : 2 + n % 3;
        std::vector<std::pair<std::size_t, unsigned char>> changed;
        for (int c = 0; c < changes; c++) {
            std::size_t at = 4 + next_random(random) % stream.size();
            changed.push_back({at, file.plain[at]});
            file.plain[at] ^= static_cast<unsigned char>(1 + next_random(random) % 255);
        }
        emit(file, whole, "flip " + std::to_string(n), MUTATION_OTHER, 0, sink);
        for (auto c = changed.rbegin(); c != changed.rend(); ++c)
            file.plain[c->first] = c->second;
    }

    // The file's own list nested again and again inside one more object at its end.
    std::int32_t count =
        static_cast<std::int32_t>(stream[4] << 24 | stream[5] << 16 | stream[6] << 8 | stream[7]);
    bytes list(stream.begin() + 4, stream.end());
    bytes objects(stream.begin() + 8, stream.end());
    for (int levels : {1, 2, int(DATAFILE_MAX_NESTING) - 1, int(DATAFILE_MAX_NESTING),
                       int(DATAFILE_MAX_NESTING) + 1, 40}) {
        bytes inner = list;
        for (int level = 1; level < levels; level++)
            inner = object_list({object("FILE", inner)});
        stream_file nested{{'s', 'l', 'h', '.'}, packed, {}};
        put_id(nested.plain, "ALL.");
        put_32(nested.plain, count + 1);
        append(nested.plain, objects);
        append(nested.plain, object("FILE", inner));
        emit(nested, nested.plain.size(), "nested " + std::to_string(levels), MUTATION_NESTED,
             levels + nesting, sink);
    }
}

// Mutations of the packed bytes themselves, for the LZSS layer.
void mutate_packing(const bytes &file, test_random &random, const mutation_sink &sink)
{
    std::size_t steps = std::min<std::size_t>(file.size() - 4, 100);
    for (std::size_t n = 0; n < steps; n++) {
        std::size_t at = 4 + n * (file.size() - 4) / steps;
        sink("packed cut at " + std::to_string(at), file.data(), at, MUTATION_TRUNCATED, 0);
    }
    bytes f = file;
    for (int n = 0; n < 100; n++) {
        std::size_t at = 4 + next_random(random) % (f.size() - 4);
        f[at] ^= static_cast<unsigned char>(1 + next_random(random) % 255);
        sink("packed flip " + std::to_string(n), f.data(), f.size(), MUTATION_OTHER, 0);
        f[at] = file[at];
    }
}

struct tally {
    int made, accepted;
};

// The check's verdict on one file; an accepted file goes to the loader and must come back with
// its bitmaps.
void try_mutant(const std::string &base, const std::string &what, const unsigned char *file,
                std::size_t size, mutation_kind kind, int levels, tally &counts)
{
    counts.made++;
    bool accepted = datafile_bytes_are_loadable(file, size, scene_bitmaps);
    if (kind == MUTATION_TRUNCATED) {
        EXPECT_FALSE(accepted) << base << ": " << what;
    }
    if (kind == MUTATION_NESTED) {
        EXPECT_EQ(accepted, levels <= int(DATAFILE_MAX_NESTING)) << base << ": " << what;
    }
    if (!accepted)
        return;
    counts.accepted++;
    std::string path = scratch_path("mutant.dat");
    write_file(path, file, size);
    current_mutation = base + ": " + what;
    EXPECT_TRUE(datafile_is_loadable(path.c_str())) << current_mutation;
    EXPECT_GE(loaded_bitmaps(path), scene_bitmaps) << current_mutation;
}

// Fixtures may hold fewer objects or other types in the scene's places; every one is a
// well-formed datafile, and each verdict on it must hold at the loader.
TEST(datafile_mutations, fixtures_are_judged_like_the_loader)
{
    for (const std::string &path : fixture_paths()) {
        bytes file = read_file(path);
        EXPECT_TRUE(datafile_bytes_are_loadable(file.data(), file.size(), 0)) << path;
        EXPECT_GE(loaded_bitmaps(path), 0) << path;
        if (datafile_bytes_are_loadable(file.data(), file.size(), scene_bitmaps)) {
            EXPECT_GE(loaded_bitmaps(path), scene_bitmaps) << path;
        }
    }
}

class datafile_mutations_of : public testing::TestWithParam<const char *>
{
};

TEST_P(datafile_mutations_of, every_mutant_is_refused_or_loads)
{
    std::vector<base_file> bases = bases_in(GetParam());
    if (bases.empty())
        GTEST_SKIP() << "no such files in this build";
    report_crashes_while("loading", " (kept as " + scratch_path("mutant.dat") + ")");
    for (const base_file &base : bases) {
        // The unmutated file itself must pass, or every mutant would be refused for nothing.
        ASSERT_TRUE(datafile_bytes_are_loadable(base.file.data(), base.file.size(), scene_bitmaps))
            << base.name;
        std::string path = scratch_path("base.dat");
        write_file(path, base.file);
        ASSERT_GE(loaded_bitmaps(path), scene_bitmaps) << base.name;

        tally counts{0, 0};
        test_random random{0x2545F491u};
        bool packed = is_packed(base.file);
        mutation_sink sink = [&](const std::string &what, const unsigned char *file,
                                 std::size_t size, mutation_kind kind, int levels) {
            try_mutant(base.name, what, file, size, kind, levels, counts);
        };
        mutate_stream(stream_of(base.name, base.file), packed, random, sink);
        if (packed)
            mutate_packing(base.file, random, sink);
        std::printf("%s: %d mutations, %d accepted and loaded\n", base.name.c_str(), counts.made,
                    counts.accepted);
        // Flipped pixels and same-size depths pass; a run that accepts nothing tests nothing.
        EXPECT_GT(counts.accepted, 0) << base.name;
    }
    stop_reporting_crashes();
}

INSTANTIATE_TEST_SUITE_P(base, datafile_mutations_of, testing::ValuesIn(base_groups),
                         [](const testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param);
                         });

// The unpacker must read every packed stream exactly as the library's packfile layer does, or
// the check would judge other bytes than the loader reads.
TEST(datafile_mutations, unpacking_matches_the_library)
{
    std::vector<bytes> streams = {
        {0x00, 0x00, 0x00},      // a match into the ring's initial zeros
        {0x01, 'A', 0xEE, 0xF2}, // a match running into the bytes it writes
        {0xFF, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x00, 0xEE, 0xF5, 0xF6,
         0x0F},           // long matches
        {0x03, 'x', 'y'}, // flag bits past the last token
    };
    std::vector<base_file> bases = bases_in("dat_packed");
    for (const base_file &base : bases_in("scene_data")) {
        if (is_packed(base.file))
            bases.push_back(base);
    }
    for (const base_file &base : bases) {
        test_random random{0x9E3779B9u};
        mutate_packing(base.file, random,
                       [&](const std::string &, const unsigned char *file, std::size_t size,
                           mutation_kind,
                           int) { streams.push_back(bytes(file + 4, file + size)); });
        streams.push_back(bytes(base.file.begin() + 4, base.file.end()));
    }
    std::string path = scratch_path("packed.bin");
    int compared = 0;
    for (const bytes &stream : streams) {
        bytes mine;
        if (!datafile_unpack(stream.data(), stream.size(), DATAFILE_MAX_BYTES, mine))
            continue;
        bytes file = {'s', 'l', 'h', '!'};
        append(file, stream);
        write_file(path, file);
        bytes theirs;
        ASSERT_TRUE(library_read(path, theirs));
        EXPECT_EQ(mine, theirs) << "stream " << compared;
        compared++;
    }
    EXPECT_GT(compared, 100);
}

} // namespace
