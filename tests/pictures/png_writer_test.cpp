// The preview's PNG writer: its checksums, and files read back by a decoder written here.
#include "tools/preview/png_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Checks the encoder by undoing its work with separate code. decode walks the chunks, gathers the
// IDAT data and passes the deflate stream inside it to inflate, which draws its bits through
// bit_reader and fixed_symbol. The checksums that decode compares against come from the writer
// itself, so the known values tested first are what give those comparisons their worth. The last
// test encodes generated pictures and compares the decoded scanlines with the source pixels.
TEST(PngWriter, ChecksumsGiveTheirKnownValues)
{
    const unsigned char digits[] = "123456789";
    const unsigned char word[] = "Wikipedia";
    EXPECT_EQ(png_crc32(digits, 9), 0xCBF43926u);
    EXPECT_EQ(png_adler32(word, 9), 0x11E60398u);
    EXPECT_EQ(png_crc32(digits, 0), 0u);
    EXPECT_EQ(png_adler32(digits, 0), 1u);
}

static std::uint32_t big32(const unsigned char *p)
{
    // The cast comes before the shift because p[0] would otherwise be a signed int, which a byte
    // of 0x80 or more shifted by 24 overflows.
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// An inflater for the two block types without code tables of their own: stored and fixed
// Huffman. False on anything else or on a fault.
struct bit_reader {
    const std::vector<unsigned char> &in;
    std::size_t at; // in bits
    // Stays set once a read runs out. Reads then give 0, and seven 0 bits are the end-of-block
    // code, so callers must test this before they trust a symbol.
    bool past_end = false;

    unsigned bits(int n) // least significant bit first
    {
        unsigned value = 0;
        for (int i = 0; i < n; i++, at++) {
            if (at / 8 >= in.size()) {
                past_end = true;
                return 0;
            }
            value |= ((in[at / 8] >> (at % 8)) & 1u) << i;
        }
        return value;
    }
    // Huffman codes are packed from their top bit, unlike other fields: for the stream bits 1, 1,
    // 0 this gives 6, where bits(3) gives 3.
    unsigned code(int n) // most significant bit first
    {
        unsigned value = 0;
        for (int i = 0; i < n; i++)
            value = value << 1 | bits(1);
        return value;
    }
};

// Lengthens the code from 7 to 8 to 9 bits until it falls in a range of that length. 'A' (65) is
// 0x71 in 8 bits: its first seven, 0x38, are past 0x17, and 0x71 - 0x30 is 65.
static int fixed_symbol(bit_reader &r)
{
    unsigned c = r.code(7);
    if (c <= 0x17)
        return 256 + c;
    c = c << 1 | r.code(1);
    if (c >= 0x30 && c <= 0xBF)
        return c - 0x30;
    // This range reaches symbol 287, but 286 and 287 have no length, so inflate refuses them.
    if (c >= 0xC0 && c <= 0xC7)
        return 280 + c - 0xC0;
    c = c << 1 | r.code(1);
    return 144 + c - 0x190;
}

static bool inflate(const std::vector<unsigned char> &z, std::size_t from, std::size_t to,
                    std::vector<unsigned char> &out)
{
    static const int length_base[] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
    static const int distance_base[] = {
        1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
        193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    std::vector<unsigned char> in(z.begin() + from, z.begin() + to);
    bit_reader r{in, 0};
    for (bool last = false; !last;) {
        // A first byte of 0x03 gives last = 1 and type = 1: a single block with fixed codes.
        last = r.bits(1);
        unsigned type = r.bits(2);
        if (type == 0) {
            // A stored block's length starts on a byte boundary: after the 3 header bits at
            // position 0, 3 becomes 8.
            r.at = (r.at + 7) / 8 * 8;
            unsigned n = r.bits(16), check = r.bits(16);
            // The second field is the complement of the first. A header cut short reads as zeros,
            // which fail this test too.
            if ((n ^ check) != 0xFFFF || r.at / 8 + n > in.size())
                return false;
            out.insert(out.end(), in.begin() + r.at / 8, in.begin() + r.at / 8 + n);
            r.at += 8 * n;
            continue;
        }
        if (type != 1)
            return false;
        for (;;) {
            int symbol = fixed_symbol(r);
            if (r.past_end || symbol > 285)
                return false;
            if (symbol < 256) {
                out.push_back(static_cast<unsigned char>(symbol));
                continue;
            }
            if (symbol == 256)
                break;
            int l = symbol - 257;
            // From l = 8 on, each four symbols share one more extra bit: l = 12 has base 19 and 2
            // extra bits, for lengths 19 to 22. The last, 258, has none.
            int extra = l < 8 || l == 28 ? 0 : (l - 4) / 4;
            int length = length_base[l] + static_cast<int>(r.bits(extra));
            int d = static_cast<int>(r.code(5));
            if (d > 29)
                return false;
            // Two distance codes share each count of extra bits: d = 29 has 13, reaching 24577 +
            // 8191 = 32768, the whole window.
            int distance = distance_base[d] + static_cast<int>(r.bits(d < 4 ? 0 : (d - 2) / 2));
            if (r.past_end || distance > static_cast<int>(out.size()) || distance > 32768)
                return false;
            // Copied byte by byte because a match may overlap its own output: distance 1 and
            // length 5 repeat the last byte five times. out.size() grows with each push, so the
            // source moves along.
            for (int i = 0; i < length; i++)
                out.push_back(out[out.size() - distance]);
        }
    }
    // Less than a byte of padding may follow the last block, so leftover data fails as well.
    return !r.past_end && (r.at + 7) / 8 == in.size();
}

// Reads back what encode_png wrote: chunks with their CRCs, IHDR, and the zlib stream; fills raw
// with the scanlines. Fails the test on any fault.
static void decode(const std::vector<unsigned char> &png, int &width, int &height,
                   std::vector<unsigned char> &raw)
{
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    ASSERT_GE(png.size(), 8u);
    ASSERT_EQ(std::memcmp(png.data(), signature, 8), 0);
    std::vector<unsigned char> z;
    std::vector<std::string> types;
    for (std::size_t at = 8; at < png.size();) {
        // Length, type and CRC take 4 bytes each, so even an empty chunk needs 12.
        ASSERT_LE(at + 12, png.size());
        std::uint32_t length = big32(&png[at]);
        ASSERT_LE(at + 12 + length, png.size());
        std::string type(reinterpret_cast<const char *>(&png[at + 4]), 4);
        // The CRC covers the type and the data but not the length field.
        EXPECT_EQ(big32(&png[at + 8 + length]), png_crc32(&png[at + 4], 4 + length)) << type;
        const unsigned char *data = &png[at + 8];
        if (type == "IHDR") {
            ASSERT_EQ(length, 13u);
            width = static_cast<int>(big32(data));
            height = static_cast<int>(big32(data + 4));
            // 8 bits a channel, colour type 2 (RGB), then the standard compression and filter
            // methods and no interlacing.
            EXPECT_EQ(std::vector<unsigned char>(data + 8, data + 13),
                      (std::vector<unsigned char>{8, 2, 0, 0, 0}));
        } else if (type == "IDAT") {
            z.insert(z.end(), data, data + length);
        }
        types.push_back(type);
        at += 12 + length;
    }
    EXPECT_EQ(types, (std::vector<std::string>{"IHDR", "IDAT", "IEND"}));

    ASSERT_GE(z.size(), 6u);
    // A zlib header read as a big-endian number is a multiple of 31, such as 0x7801 = 31 * 991.
    EXPECT_EQ((z[0] << 8 | z[1]) % 31, 0);
    EXPECT_EQ(z[0] & 0x0F, 8); // deflate
    // Leaves out the 2-byte header and the 4-byte Adler-32 at the end, which is taken over the
    // unpacked bytes.
    ASSERT_TRUE(inflate(z, 2, z.size() - 4, raw));
    EXPECT_EQ(big32(&z[z.size() - 4]), png_adler32(raw.data(), raw.size()));
}

// Pictures from one pixel to full screen: noise, which leaves little to match, and the doubled
// tiles of the preview, whose long and overlapping matches reach back across the whole window.
TEST(PngWriter, EveryPixelComesBackInItsScanline)
{
    struct picture_case {
        const char *what;
        int width, height;
        bool tiled;
    };
    const picture_case cases[] = {
        {"one pixel", 1, 1, false},
        {"noise", 97, 61, false},
        {"a doubled tile field", 640, 480, true},
    };
    for (const picture_case &c : cases) {
        SCOPED_TRACE(c.what);
        const int w = c.width, h = c.height;
        std::vector<std::uint32_t> rgb(static_cast<std::size_t>(w) * h);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                std::uint32_t i = static_cast<std::uint32_t>(y * w + x);
                // Blocks of 48 pixels are 24-pixel tiles doubled: x = 96, y = 48 gives (2 * 7 + 1
                // * 3) % 5 = 2.
                std::uint32_t tile = (x / 48 * 7 + y / 48 * 3) % 5;
                rgb[i] = c.tiled ? (tile == 0 ? 0 : tile * 0x2F1B47u + (x / 2 % 24 + y / 2 % 24))
                                 : (i * 2654435761u) >> 8;
            }
        }

        // A failed ASSERT inside decode leaves only decode, so the size checks below must stop
        // this test before raw is indexed.
        int width = 0, height = 0;
        std::vector<unsigned char> raw;
        std::vector<unsigned char> png = encode_png(w, h, rgb.data());
        decode(png, width, height, raw);
        ASSERT_EQ(width, w);
        ASSERT_EQ(height, h);
        ASSERT_EQ(raw.size(), static_cast<std::size_t>(h) * (1 + 3 * w));
        int wrong = 0;
        for (int y = 0; y < h; y++) {
            // Each scanline is a filter byte, expected to be 0, and 3 bytes a pixel: 292 bytes at
            // width 97.
            const unsigned char *line = &raw[static_cast<std::size_t>(y) * (1 + 3 * w)];
            wrong += line[0] != 0;
            for (int x = 0; x < w; x++) {
                std::uint32_t v = rgb[static_cast<std::size_t>(y) * w + x] & 0xFFFFFF;
                wrong += line[1 + 3 * x] != (v >> 16) || line[2 + 3 * x] != ((v >> 8) & 0xFF) ||
                         line[3 + 3 * x] != (v & 0xFF);
            }
        }
        EXPECT_EQ(wrong, 0);
        if (c.tiled) {
            EXPECT_LT(png.size(), raw.size() / 10) << "the tiles are found again";
        }
    }
}
