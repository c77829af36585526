// The preview's PNG file, read back through the library's PNG add-on.
#include "tests/support/test_support.h"
#include "tools/preview/preview_png.h"

#include <allegro.h>
#include <gtest/gtest.h>
#include <loadpng.h>

#include <cstdint>
#include <memory>

// Pictures from one pixel to full screen at the piece's 16 bits: noise, which leaves little to
// match, and a doubled tile field like the preview's, which should pack small.
TEST(PreviewPng, EveryPixelComesBackAsItsColour)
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
    ASSERT_TRUE(start_headless_library());
    // Colours exactly as stored, whatever the environment says of the screen's gamma.
    _png_screen_gamma = 0.0;
    for (const picture_case &c : cases) {
        SCOPED_TRACE(c.what);
        const int w = c.width, h = c.height;
        BITMAP *frame = create_bitmap_ex(16, w, h);
        ASSERT_NE(frame, nullptr);
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                std::uint32_t i = static_cast<std::uint32_t>(y * w + x);
                std::uint32_t tile = (x / 48 * 7 + y / 48 * 3) % 5;
                std::uint32_t rgb =
                    c.tiled ? (tile == 0 ? 0 : tile * 0x2F1B47u + (x / 2 % 24 + y / 2 % 24))
                            : (i * 2654435761u) >> 8;
                putpixel(frame, x, y, makecol16(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF));
            }
        }

        std::string path = scratch_path("preview.png");
        ASSERT_TRUE(save_preview_png(path.c_str(), frame));
        set_color_depth(24);
        set_color_conversion(COLORCONV_NONE);
        BITMAP *back = load_png(path.c_str(), nullptr);
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(bitmap_color_depth(back), 24);
        ASSERT_EQ(back->w, w);
        ASSERT_EQ(back->h, h);
        int wrong = 0;
        for (int y = 0; y < h; y++) {
            for (int x = 0; x < w; x++) {
                int want = getpixel(frame, x, y), got = getpixel(back, x, y);
                wrong += getr24(got) != getr16(want) || getg24(got) != getg16(want) ||
                         getb24(got) != getb16(want);
            }
        }
        EXPECT_EQ(wrong, 0);
        if (c.tiled) {
            EXPECT_LT(read_file(path).size(), static_cast<std::size_t>(w * h * 3 / 10))
                << "the tiles are found again";
        }
        destroy_bitmap(back);
        destroy_bitmap(frame);
    }
}
