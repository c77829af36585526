// Reads and decodes the text sources of the pictures, rejecting anything that would draw wrongly.
#include "tools/pictures/picture_source.h"
#include "platform/file.h"

#include <cstdlib>
#include <sstream>
#include <vector>

// Turns source text into a palette or a picture. for_each_line numbers the lines and drops those
// without content, and a callback from read_palette or read_picture decodes the rest. Both hand
// their legend lines to read_legend_line, so colours obey the same rules in either kind of source.
// The first fault ends the walk: fail words the message, and its false passes through the callback
// back to the caller.
bool read_source_text(const char *path, std::string &text)
{
    std::vector<unsigned char> bytes;
    if (!read_whole_file(path, PICTURE_SOURCE_MAX_BYTES, bytes))
        return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// The result is always false, so a check can report its fault and stop in a single return.
static bool fail(int line, const std::string &what, std::string &error)
{
    error = "line " + std::to_string(line) + ": " + what;
    return false;
}

bool colour_turns_transparent(std::uint32_t rgb)
{
    // 16-bit colour keeps the top five bits of red and blue and six of green. So (250, 2, 255)
    // becomes (31, 0, 31), the same as pink, while a green of 4 would already give 1.
    unsigned r = (rgb >> 16) & 0xFF, g = (rgb >> 8) & 0xFF, b = rgb & 0xFF;
    return rgb != PICTURE_TRANSPARENT && r >= 248 && b >= 248 && g <= 3;
}

// Reads "= c red green blue [name]" into palette; the name is for the reader only.
static bool read_legend_line(const std::string &line, int number, const picture_palette &shared,
                             picture_palette &palette, std::string &error)
{
    // The length test comes first because the checks after it index line[1] and line[2].
    if (line.size() < 3 || line[1] != ' ' || line[2] == ' ')
        return fail(number, "a legend line reads \"= c red green blue name\"", error);
    char c = line[2];
    // A row starting with '#' or '=' would be taken for a comment or a legend line; the range
    // leaves out spaces and control characters.
    if (c == '#' || c == '=' || c < '!' || c > '~')
        return fail(number, std::string("'") + c + "' cannot stand for a pixel", error);
    if (line.size() > 3 && line[3] != ' ')
        return fail(number, "a legend names one character", error);
    // Looking in both maps keeps a picture from redefining a shared character as well as one of
    // its own.
    if (shared.count(c) || palette.count(c))
        return fail(number, std::string("'") + c + "' is defined twice", error);

    std::istringstream fields(line.substr(3));
    std::uint32_t rgb = 0;
    for (int channel = 0; channel < 3; channel++) {
        std::string field;
        char *end = nullptr;
        if (!(fields >> field))
            return fail(number, "a colour needs red, green and blue", error);
        long value = std::strtol(field.c_str(), &end, 10);
        // strtol stops at the first character it cannot use, so "12x" leaves end on the x and is
        // refused.
        if (*end != '\0' || value < 0 || value > 255)
            return fail(number, "\"" + field + "\" is not a value from 0 to 255", error);
        // Red ends up highest: 200, 64, 64 builds 0xC8, 0xC840, then 0xC84040.
        rgb = rgb << 8 | static_cast<std::uint32_t>(value);
    }
    if (colour_turns_transparent(rgb))
        return fail(number, "this colour would turn transparent at 16 bits", error);
    palette[c] = rgb;
    return true;
}

// Calls take(line, number) for every line that is neither empty nor a comment.
template <typename Take> static bool for_each_line(const std::string &text, Take take)
{
    std::istringstream lines(text);
    std::string line;
    // Skipped lines are counted too, so the number in a message matches the line in the file.
    for (int number = 1; std::getline(lines, line); number++) {
        // Without this, a file with CRLF line ends would have an extra, undefined pixel at the end
        // of each row.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        if (!take(line, number))
            return false;
    }
    return true;
}

bool read_palette(const std::string &text, picture_palette &palette, std::string &error)
{
    // A palette file has nothing shared before it, so only repeats within palette itself are
    // refused.
    const picture_palette none;
    return for_each_line(text, [&](const std::string &line, int number) {
        if (line[0] != '=')
            return fail(number, "a palette holds legend lines only", error);
        return read_legend_line(line, number, none, palette, error);
    });
}

bool read_picture(const std::string &text, const picture_palette &shared, picture &out,
                  std::string &error)
{
    // Decoding goes into locals, and out is assigned only after full success, so a fault leaves
    // the caller's picture as it was.
    picture_palette own;
    picture result;
    bool ok = for_each_line(text, [&](const std::string &line, int number) {
        if (line[0] == '=') {
            if (result.height > 0)
                return fail(number, "legend lines come before the first row", error);
            return read_legend_line(line, number, shared, own, error);
        }
        int width = static_cast<int>(line.size());
        // Only the first row is measured against the limit; later rows must equal its width.
        if (result.height == 0 && width > PICTURE_MAX_SIDE)
            return fail(number, "the picture is too wide", error);
        if (result.height > 0 && width != result.width)
            return fail(number,
                        "the row is " + std::to_string(width) + " wide, the first " +
                            std::to_string(result.width),
                        error);
        if (result.height == PICTURE_MAX_SIDE)
            return fail(number, "the picture is too tall", error);
        for (int x = 0; x < width; x++) {
            char c = line[x];
            // The two legends never share a character, so this choice only finds the map that may
            // hold it.
            const picture_palette &legend = own.count(c) ? own : shared;
            auto found = legend.find(c);
            if (found == legend.end())
                return fail(number,
                            std::string("column ") + std::to_string(x + 1) + ": '" + c +
                                "' is not in the legend",
                            error);
            result.pixels.push_back(found->second);
        }
        result.width = width;
        result.height++;
        return true;
    });
    if (!ok)
        return false;
    if (result.height == 0)
        return fail(0, "the picture has no rows", error);
    out = std::move(result);
    return true;
}
