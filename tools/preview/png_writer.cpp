// Encodes PNG files with a small deflate of its own, so that the preview needs no library.
#include "tools/preview/png_writer.h"

#include <algorithm>
#include <cstdio>

// Builds a truecolour PNG in memory and optionally writes it to a file. encode_png lays the pixels
// out as filtered rows, deflate_fixed compresses them through bit_writer, and put_chunk frames the
// result. Two checksums cover different data: Adler-32 the uncompressed rows, CRC-32 each chunk as
// stored.
std::uint32_t png_crc32(const unsigned char *bytes, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; i++) {
        crc ^= bytes[i];
        // The subtraction gives all ones when the low bit is set and zero otherwise, applying the
        // polynomial without a branch.
        for (int bit = 0; bit < 8; bit++)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

std::uint32_t png_adler32(const unsigned char *bytes, std::size_t size)
{
    std::uint32_t a = 1, b = 0;
    for (std::size_t i = 0; i < size; i++) {
        // Reducing both sums at every byte keeps them below 65521, so they cannot overflow and
        // each fits its 16-bit half. The single byte 97 gives a = b = 98, or 0x00620062.
        a = (a + bytes[i]) % 65521u;
        b = (b + a) % 65521u;
    }
    return b << 16 | a;
}

// Deflate with the format's fixed Huffman codes and greedy matches over its 32K window: short, and
// enough for the doubled, tiled picture of the preview to shrink to a few percent of its size.
struct bit_writer {
    // The writer appends to the caller's vector, which must outlive it.
    std::vector<unsigned char> &out;
    std::uint32_t bits = 0;
    int count = 0;

    // Values go in least significant bit first.
    void put(std::uint32_t value, int n)
    {
        // At most 7 bits are pending between calls, and the longest value put here has 13, so 32
        // bits are ample.
        bits |= value << count;
        count += n;
        while (count >= 8) {
            out.push_back(static_cast<unsigned char>(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    // Huffman codes go in most significant bit first.
    void put_code(std::uint32_t code, int n)
    {
        // put sends the lowest bit first, so the code is mirrored beforehand: 110 in three bits
        // becomes 011.
        std::uint32_t reversed = 0;
        for (int i = 0; i < n; i++)
            reversed |= ((code >> i) & 1u) << (n - 1 - i);
        put(reversed, n);
    }
    // Pads the last partial byte with zero bits; needed once at the end, or up to 7 bits would be
    // lost.
    void flush()
    {
        if (count > 0)
            out.push_back(static_cast<unsigned char>(bits));
        bits = 0;
        count = 0;
    }
};

// Literals, the end mark and lengths share one alphabet with codes of 7 to 9 bits. Symbol 65 is
// sent as 0x71 in 8 bits, symbol 256 as seven zero bits.
static void put_symbol(bit_writer &w, int symbol)
{
    if (symbol < 144)
        w.put_code(0x30 + symbol, 8);
    else if (symbol < 256)
        w.put_code(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        w.put_code(symbol - 256, 7);
    else
        w.put_code(0xC0 + symbol - 280, 8);
}

// Entry l belongs to symbol 257 + l; the extra bits give the offset above its base.
static const int length_base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                    31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
static const int length_extra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                     2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
static const int distance_base[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
static const int distance_extra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                       6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// Needs a length of 3 to 258 and a distance of 1 to 32768, or the searches leave the tables.
// Length 20 takes base 19: symbol 269 and the value 1 in 2 bits. Distance 100 takes base 97: code
// 13 and the value 3 in 5 bits.
static void put_match(bit_writer &w, int length, int distance)
{
    // Searching from the top gives 258 its own symbol, with no extra bits.
    int l = 28;
    while (length_base[l] > length)
        l--;
    put_symbol(w, 257 + l);
    w.put(length - length_base[l], length_extra[l]);
    int d = 29;
    while (distance_base[d] > distance)
        d--;
    w.put_code(d, 5);
    w.put(distance - distance_base[d], distance_extra[d]);
}

enum { WINDOW = 32768, MIN_MATCH = 3, MAX_MATCH = 258, HASH_BITS = 15, CHAIN_TRIES = 32 };

static void deflate_fixed(const std::vector<unsigned char> &data, std::vector<unsigned char> &out)
{
    bit_writer w{out};
    w.put(1, 1); // the last block
    w.put(1, 2); // fixed Huffman codes
    const std::size_t n = data.size();
    // head holds the newest position for each hash and previous links it to the one before, with
    // -1 ending the chain.
    std::vector<long> head(1u << HASH_BITS, -1), previous(n, -1);
    auto hash = [&](std::size_t at) {
        // Reads three bytes, so callers first check that at + MIN_MATCH stays within n.
        return ((data[at] << 10) ^ (data[at + 1] << 5) ^ data[at + 2]) & ((1u << HASH_BITS) - 1);
    };
    auto remember = [&](std::size_t at) {
        if (at + MIN_MATCH <= n) {
            unsigned h = hash(at);
            previous[at] = head[h];
            head[h] = static_cast<long>(at);
        }
    };
    std::size_t at = 0;
    while (at < n) {
        int best = 0;
        std::size_t best_from = 0;
        if (at + MIN_MATCH <= n) {
            long from = head[hash(at)];
            std::size_t limit = std::min<std::size_t>(n - at, MAX_MATCH);
            // Chains run from newest to oldest, so the first position outside the window ends the
            // search, and CHAIN_TRIES bounds the time spent on repetitive data.
            for (int tries = 0;
                 from >= 0 && at - static_cast<std::size_t>(from) <= WINDOW && tries < CHAIN_TRIES;
                 tries++) {
                std::size_t length = 0;
                // Comparing real bytes makes hash collisions harmless. A match may run into the
                // bytes it produces: "aaaaaa" becomes one literal, then length 5 at distance 1.
                while (length < limit && data[from + length] == data[at + length])
                    length++;
                // The strict comparison keeps the nearest of equally long matches, which never
                // needs more distance bits.
                if (static_cast<int>(length) > best) {
                    best = static_cast<int>(length);
                    best_from = static_cast<std::size_t>(from);
                }
                from = previous[from];
            }
        }
        if (best >= MIN_MATCH) {
            put_match(w, best, static_cast<int>(at - best_from));
            // Positions inside the match are entered as well, so later matches can start there.
            for (int i = 0; i < best; i++)
                remember(at + i);
            at += best;
        } else {
            put_symbol(w, data[at]);
            remember(at);
            at++;
        }
    }
    // Symbol 256 ends the block and is needed even when data is empty.
    put_symbol(w, 256);
    w.flush();
}

static void put32(std::vector<unsigned char> &out, std::uint32_t value)
{
    // PNG and zlib store these numbers with the highest byte first.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<unsigned char>(value >> shift));
}

static void put_chunk(std::vector<unsigned char> &out, const char type[4],
                      const std::vector<unsigned char> &data)
{
    // The length counts the data alone, while the checksum below also covers the four type bytes.
    put32(out, static_cast<std::uint32_t>(data.size()));
    std::size_t typed_from = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, png_crc32(&out[typed_from], out.size() - typed_from));
}

std::vector<unsigned char> encode_png(int width, int height, const std::uint32_t *rgb)
{
    // Each row: filter type 0 (none), then red, green, blue per pixel.
    std::vector<unsigned char> raw;
    raw.reserve(static_cast<std::size_t>(height) * (1 + 3 * width));
    for (int y = 0; y < height; y++) {
        raw.push_back(0);
        for (int x = 0; x < width; x++) {
            std::uint32_t c = rgb[static_cast<std::size_t>(y) * width + x];
            raw.push_back(static_cast<unsigned char>(c >> 16));
            raw.push_back(static_cast<unsigned char>(c >> 8));
            raw.push_back(static_cast<unsigned char>(c));
        }
    }

    // zlib stream: header (deflate, 32K window, no dictionary, check bits), data, Adler-32.
    std::vector<unsigned char> z = {0x78, 0x01};
    deflate_fixed(raw, z);
    // Taken over raw, filter bytes included, because a decoder checks it after inflating.
    put32(z, png_adler32(raw.data(), raw.size()));

    std::vector<unsigned char> header;
    put32(header, static_cast<std::uint32_t>(width));
    put32(header, static_cast<std::uint32_t>(height));
    // 8 bits per channel, colour type 2 (RGB), deflate, adaptive filtering, no interlace.
    header.insert(header.end(), {8, 2, 0, 0, 0});

    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<unsigned char> png(signature, signature + 8);
    put_chunk(png, "IHDR", header);
    put_chunk(png, "IDAT", z);
    put_chunk(png, "IEND", {});
    return png;
}

bool write_png(const char *path, int width, int height, const std::uint32_t *rgb)
{
    std::vector<unsigned char> png = encode_png(width, height, rgb);
    FILE *file = std::fopen(path, "wb");
    if (!file)
        return false;
    bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    // fclose comes first so that the file is closed even after a short write, and so that an error
    // in flushing counts as failure.
    return std::fclose(file) == 0 && written;
}
