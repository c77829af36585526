// Checks where a screenshot (xwd) shows the piece: "placed WxH+X+Y blocks yes|no lit F outside
// black|lit", for the canvas enlarged K times with its top-left corner at X,Y. Blocks yes: every
// K-by-K block there is one colour, so the tiles are square and sharp; lit: the share of it that
// is not black; outside: whether all of the screen around it is black.
//   placed FILE K X Y
#include "tests/e2e/xwd.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

int main(int argc, char **argv)
{
    if (argc != 5)
        return std::puts("usage: placed FILE K X Y"), 2;
    std::ifstream file(argv[1], std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(file), {}};
    xwd_image image;
    if (const char *problem = read_xwd(bytes, image))
        return std::puts(problem), 1;
    const long k = std::atol(argv[2]), left = std::atol(argv[3]), top = std::atol(argv[4]);
    const long width = 320 * k, height = 240 * k;
    if (k < 1 || left < 0 || top < 0 || left + width > image.width || top + height > image.height)
        return std::puts("the picture would not fit on the screenshot"), 1;

    // The alpha byte of a 32-bit screenshot says nothing about what is shown.
    const std::uint32_t colour = image.red_mask | image.green_mask | image.blue_mask;
    auto pixel = [&](long x, long y) {
        return xwd_pixel(image, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) &
               colour;
    };
    bool blocks = true;
    long lit = 0;
    for (long y = top; y < top + height; y += k) {
        for (long x = left; x < left + width; x += k) {
            const std::uint32_t p = pixel(x, y);
            for (long dy = 0; dy < k && blocks; dy++)
                for (long dx = 0; dx < k && blocks; dx++)
                    blocks = pixel(x + dx, y + dy) == p;
            lit += p != 0;
        }
    }
    bool outside_black = true;
    for (long y = 0; y < static_cast<long>(image.height) && outside_black; y++)
        for (long x = 0; x < static_cast<long>(image.width) && outside_black; x++)
            if (x < left || x >= left + width || y < top || y >= top + height)
                outside_black = pixel(x, y) == 0;
    std::printf("placed %ldx%ld+%ld+%ld blocks %s lit %.3f outside %s\n", width, height, left, top,
                blocks ? "yes" : "no", static_cast<double>(lit) / (320 * 240),
                outside_black ? "black" : "lit");
    return 0;
}
