// The menu icon: the picture's opaque part, enlarged by whole pixels onto a transparent square.
#include "tools/icon/icon.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <utility>

static picture picture_of(int width, int height, std::vector<std::uint32_t> pixels)
{
    picture p;
    p.width = width;
    p.height = height;
    p.pixels = std::move(pixels);
    return p;
}

enum : std::uint32_t { PINK = PICTURE_TRANSPARENT, A = 0x102030, B = 0x405060 };
enum : std::uint32_t { OPAQUE_A = 0xFF000000u | A, OPAQUE_B = 0xFF000000u | B };

TEST(Icon, TheOpaqueBoxIsRepeatedAndCentredAndPinkBecomesTransparent)
{
    // The box around A and B is 3x1, with a pink hole; at side 6 each pixel becomes 2x2.
    const picture source = picture_of(5, 3,
                                      {PINK, PINK, PINK, PINK, PINK, //
                                       PINK, A, PINK, B, PINK,       //
                                       PINK, PINK, PINK, PINK, PINK});
    const icon_image icon = make_icon_image(source, 6);
    ASSERT_EQ(icon.side, 6);
    const std::vector<std::uint32_t> empty(6, 0),
        band = {OPAQUE_A, OPAQUE_A, 0, 0, OPAQUE_B, OPAQUE_B};
    std::vector<std::uint32_t> expected;
    for (const auto *row : {&empty, &empty, &band, &band, &empty, &empty})
        expected.insert(expected.end(), row->begin(), row->end());
    EXPECT_EQ(icon.pixels, expected);
}

TEST(Icon, APictureWithNothingOpaqueGivesAnEmptySquare)
{
    const icon_image icon = make_icon_image(picture_of(2, 2, {PINK, PINK, PINK, PINK}), 32);
    EXPECT_EQ(icon.pixels, std::vector<std::uint32_t>(32 * 32, 0));
}

// A one-row stripe of distinct colours, scaled to side: the first row of its band must show the
// stripe's pixels in order, each as a run of nearly equal length (enlarging), or a choice of them
// that starts at the left edge (shrinking), and span the whole side.
struct stripe_case {
    int pixels;
    int side;
};

static const stripe_case stripe_cases[] = {{2, 4},    {3, 4},   {5, 32}, {55, 128},
                                           {72, 128}, {65, 64}, {72, 32}};

TEST(Icon, EveryPixelBecomesABlockOfNearlyEqualSize)
{
    for (const stripe_case &c : stripe_cases) {
        SCOPED_TRACE("a stripe of " + std::to_string(c.pixels) + " at side " +
                     std::to_string(c.side));
        std::vector<std::uint32_t> stripe;
        for (int n = 0; n < c.pixels; n++)
            stripe.push_back(0x010000u * (n + 1));
        const icon_image icon = make_icon_image(picture_of(c.pixels, 1, stripe), c.side);
        int band = 0;
        while (band < c.side - 1 && icon.pixels[band * c.side] == 0)
            band++;

        std::vector<int> order, runs;
        for (int x = 0; x < c.side; x++) {
            const std::uint32_t argb = icon.pixels[band * c.side + x];
            ASSERT_EQ(argb >> 24, 0xFFu) << "column " << x;
            const int index = static_cast<int>((argb & 0xFFFFFF) / 0x010000u) - 1;
            if (order.empty() || order.back() != index) {
                if (!order.empty()) {
                    ASSERT_GT(index, order.back()) << "column " << x;
                }
                order.push_back(index);
                runs.push_back(0);
            }
            runs.back()++;
        }
        EXPECT_EQ(order.front(), 0);
        if (c.pixels <= c.side) {
            EXPECT_EQ(static_cast<int>(order.size()), c.pixels);
            for (int run : runs) {
                EXPECT_GE(run, c.side / c.pixels);
                EXPECT_LE(run, (c.side + c.pixels - 1) / c.pixels);
            }
        } else {
            EXPECT_EQ(static_cast<int>(order.size()), c.side);
        }
    }
}

static std::string read_text(const char *path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream all;
    all << file.rdbuf();
    return all.str();
}

// The head the package's icon is drawn from fills its sizes from top to bottom, in the middle.
TEST(Icon, TheDancersHeadFillsTheIconHeightAndIsCentred)
{
    picture_palette palette;
    picture head;
    std::string error;
    ASSERT_TRUE(read_palette(read_text(ZIB_PALETTE_SOURCE), palette, error)) << error;
    ASSERT_TRUE(read_picture(read_text(ZIB_HEAD_SOURCE), palette, head, error)) << error;

    for (int side : {32, 64, 128}) {
        SCOPED_TRACE("side " + std::to_string(side));
        const icon_image icon = make_icon_image(head, side);
        int left = side, right = -1, top = side, bottom = -1;
        for (int y = 0; y < side; y++) {
            for (int x = 0; x < side; x++) {
                if (icon.pixels[y * side + x] == 0)
                    continue;
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
        EXPECT_EQ(top, 0);
        EXPECT_EQ(bottom, side - 1);
        EXPECT_GT(left, 0);
        EXPECT_LE(std::abs(left - (side - 1 - right)), 1);
    }
}
