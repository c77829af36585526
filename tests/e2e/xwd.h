// Reading an xwd screenshot of a 16- or 24-bit X screen, as xwd -root writes it: 16, 24 or 32
// bits a pixel (xwd packs 24 under a window manager on a screen of several monitors).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Decodes a screenshot's header into an image that points into the caller's bytes, then reads
// single pixels from it. Call xwd_pixel only after read_xwd returned null, and keep the byte
// vector alive and unchanged meanwhile. Header fields are big-endian; pixels follow the order kept
// in msb.
struct xwd_image {
    std::uint32_t width = 0, height = 0;
    std::uint32_t red_mask = 0, green_mask = 0, blue_mask = 0;
    const unsigned char *data = nullptr; // the first line of pixels
    std::uint32_t line_bytes = 0, bits_per_pixel = 0;
    bool msb = false;
};

inline std::uint32_t xwd_big32(const unsigned char *p)
{
    // The cast matters: a top byte of 0x80 or more shifted by 24 would not fit a signed int.
    return static_cast<std::uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

inline std::uint32_t xwd_little32(const unsigned char *p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// Null when the bytes hold a whole screenshot at 16, 24 or 32 bits a pixel; otherwise what is
// wrong.
inline const char *read_xwd(const std::vector<unsigned char> &bytes, xwd_image &image)
{
    if (bytes.size() < 100)
        return "not an xwd";
    std::uint32_t header = xwd_big32(&bytes[0]), colours = xwd_big32(&bytes[76]);
    image.width = xwd_big32(&bytes[16]);
    image.height = xwd_big32(&bytes[20]);
    image.msb = xwd_big32(&bytes[28]) == 1;
    image.bits_per_pixel = xwd_big32(&bytes[44]);
    image.line_bytes = xwd_big32(&bytes[48]);
    image.red_mask = xwd_big32(&bytes[56]);
    image.green_mask = xwd_big32(&bytes[60]);
    image.blue_mask = xwd_big32(&bytes[64]);
    std::size_t data = static_cast<std::size_t>(header) + static_cast<std::size_t>(colours) * 12;
    if (image.bits_per_pixel != 16 && image.bits_per_pixel != 24 && image.bits_per_pixel != 32)
        return "unexpected depth";
    if (data + static_cast<std::size_t>(image.line_bytes) * image.height > bytes.size() ||
        image.line_bytes < image.width * (image.bits_per_pixel / 8))
        return "short xwd";
    image.data = &bytes[data];
    return nullptr;
}

inline std::uint32_t xwd_pixel(const xwd_image &image, std::uint32_t x, std::uint32_t y)
{
    const unsigned char *p = image.data + static_cast<std::size_t>(y) * image.line_bytes +
                             x * (image.bits_per_pixel / 8);
    if (image.bits_per_pixel == 16)
        return image.msb ? (p[0] << 8 | p[1]) : (p[1] << 8 | p[0]);
    if (image.bits_per_pixel == 24)
        return image.msb ? (p[0] << 16 | p[1] << 8 | p[2]) : (p[2] << 16 | p[1] << 8 | p[0]);
    return image.msb ? xwd_big32(p) : xwd_little32(p);
}
