// The text sources of the pictures: what they decode to, and the faults they are refused for.
#include "tools/pictures/picture_source.h"

#include <gtest/gtest.h>

// Passes short texts to the palette and picture readers and checks what they decode to, or which
// message refuses them. The palette built here defines '.' and 'o' for the picture tests, so their
// texts can use both without a legend, and a text that defines 'o' again is refused. The faulty
// texts stand in a table walked by a single loop.
static picture_palette shared_palette()
{
    picture_palette palette;
    std::string error;
    EXPECT_TRUE(
        read_palette("# shared\n= . 255 0 255 background\n= o 30 18 42 outline\n", palette, error))
        << error;
    return palette;
}

TEST(PictureSource, DecodesRowsWithSharedAndOwnColours)
{
    picture p;
    std::string error;
    ASSERT_TRUE(
        read_picture("# a comment\r\n= 1 10 20 30 own\n\n.o1\r\n1o.\n", shared_palette(), p, error))
        << error;
    EXPECT_EQ(p.width, 3);
    EXPECT_EQ(p.height, 2);
    // Pixels run row by row from the top as 0xRRGGBB: 'o' is 30 18 42, so 0x1E122A. The width of 3
    // shows that the carriage return after the first row is not taken for a pixel.
    const std::vector<std::uint32_t> expected = {0xFF00FF, 0x1E122A, 0x0A141E,
                                                 0x0A141E, 0x1E122A, 0xFF00FF};
    EXPECT_EQ(p.pixels, expected);
}

TEST(PictureSource, MaskColoursAreRefusedButPinkItselfIsTheBackground)
{
    EXPECT_FALSE(colour_turns_transparent(0xFF00FF));
    // What counts is the colour left at 16 bits (5 red, 6 green, 5 blue): 0xF8 >> 3 is 31, just
    // like 0xFF, and green 3 >> 2 is 0, so both become pink. Green 4 gives 1 and 0xF7 gives 30,
    // which stay apart from it.
    EXPECT_TRUE(colour_turns_transparent(0xF800F8));
    EXPECT_TRUE(colour_turns_transparent(0xFF03FF));
    EXPECT_FALSE(colour_turns_transparent(0xFF04FF));
    EXPECT_FALSE(colour_turns_transparent(0xF700FF));
    EXPECT_FALSE(colour_turns_transparent(0xFF00F7));
}

struct faulty_source {
    const char *what;
    // Null stands for a row one longer than PICTURE_MAX_SIDE, which the test builds itself.
    const char *text;
    // Looked for anywhere in the message, so a case may leave out the line number.
    const char *error;
};

static const faulty_source faulty_sources[] = {
    {"rows of two widths", ".o\n.o.\n", "line 2: the row is 3 wide, the first 2"},
    {"a character with no colour", ".o\n.x\n", "line 2: column 2: 'x' is not in the legend"},
    {"no rows at all", "# nothing\n= 1 1 2 3\n", "the picture has no rows"},
    {"a shared character redefined", "= o 1 2 3\n.o\n", "line 1: 'o' is defined twice"},
    {"a character defined twice", "= 1 1 2 3\n= 1 4 5 6\n.1\n", "line 2: '1' is defined twice"},
    {"a colour that turns transparent", "= 1 250 2 251\n.1\n", "would turn transparent"},
    {"a value past 255", "= 1 1 256 3\n.1\n", "\"256\" is not a value from 0 to 255"},
    {"a value that is no number", "= 1 1 2x 3\n.1\n", "\"2x\" is not a value"},
    {"a missing value", "= 1 1 2\n.1\n", "a colour needs red, green and blue"},
    {"a legend of two characters", "= 12 1 2 3\n.1\n", "a legend names one character"},
    {"a reserved character", "= # 1 2 3\n..\n", "'#' cannot stand for a pixel"},
    {"a legend after the rows", ".o\n= 1 1 2 3\n", "line 2: legend lines come before"},
    {"a row too wide", nullptr, "the picture is too wide"},
};

TEST(PictureSource, FaultySourcesAreRefusedWithTheirLine)
{
    for (const faulty_source &c : faulty_sources) {
        SCOPED_TRACE(c.what);
        std::string text = c.text ? c.text : std::string(PICTURE_MAX_SIDE + 1, '.') + "\n";
        picture p;
        std::string error;
        EXPECT_FALSE(read_picture(text, shared_palette(), p, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

TEST(PictureSource, APaletteHoldsLegendLinesOnly)
{
    picture_palette palette;
    std::string error;
    EXPECT_FALSE(read_palette("= a 1 2 3\naaa\n", palette, error));
    EXPECT_EQ(error, "line 2: a palette holds legend lines only");
}
