// The choice of monitor over the geometry X servers report: desktops of one, two and no
// monitors, with and without a primary one, and monitors that lie partly or wholly off the
// screen; and the part of the piece's window that the picture is centred on, wherever a window
// manager put the window.
#include "platform/monitor.h"

#include <gtest/gtest.h>

namespace
{

struct choice_case {
    const char *name;
    monitor_report report;
    bool found;
    monitor_area expected;
};

constexpr monitor_area left_hd = {0, 0, 1920, 1080}, right_hd = {1920, 0, 1920, 1080};

randr_monitor primary(monitor_area area)
{
    return {area, true};
}

randr_monitor other(monitor_area area)
{
    return {area, false};
}

const choice_case cases[] = {
    {"one monitor, the whole screen", {1920, 1080, {primary(left_hd)}, {left_hd}}, true, left_hd},
    {"primary on the left",
     {3840, 1080, {primary(left_hd), other(right_hd)}, {left_hd, right_hd}},
     true,
     left_hd},
    {"primary on the right",
     {3840, 1080, {other(left_hd), primary(right_hd)}, {left_hd, right_hd}},
     true,
     right_hd},
    {"primary below a smaller one",
     {1920, 2104, {other({320, 0, 1280, 1024}), primary({0, 1024, 1920, 1080})}, {}},
     true,
     {0, 1024, 1920, 1080}},
    // Xorg marks both a monitor set up as primary (xrandr --setmonitor '*name') and the
    // primary output's own, listing the first one first.
    {"two marked primary: the first",
     {3840, 1080, {primary({1920, 0, 1600, 900}), primary(left_hd)}, {}},
     true,
     {1920, 0, 1600, 900}},
    {"no primary: the first Xinerama screen",
     {3840, 1080, {other(left_hd), other(right_hd)}, {right_hd, left_hd}},
     true,
     right_hd},
    {"no primary and no Xinerama: the first monitor",
     {3840, 1080, {other(right_hd), other(left_hd)}, {}},
     true,
     right_hd},
    {"no RandR monitors: the first Xinerama screen",
     {3200, 1200, {}, {{1600, 0, 1600, 1200}, {0, 0, 1600, 1200}}},
     true,
     {1600, 0, 1600, 1200}},
    // Xvfb with +xinerama and two screens puts both heads at the origin.
    {"Xinerama heads on top of each other",
     {1280, 1024, {}, {{0, 0, 1280, 1024}, {0, 0, 1024, 768}}},
     true,
     {0, 0, 1280, 1024}},
    {"clones of two sizes: the primary one",
     {1920, 1080, {other(left_hd), primary({0, 0, 1280, 1024})}, {}},
     true,
     {0, 0, 1280, 1024}},
    // A monitor set up by hand may reach past the screen or miss it.
    {"primary reaching past the screen: its part on the screen",
     {3000, 1080, {other(left_hd), primary(right_hd)}, {}},
     true,
     {1920, 0, 1080, 1080}},
    {"primary off the screen: the next one",
     {1920, 1080, {primary(right_hd), other(left_hd)}, {}},
     true,
     left_hd},
    {"primary of no size: the next one",
     {1920, 1080, {primary({0, 0, 0, 0}), other(left_hd)}, {}},
     true,
     left_hd},
    {"nothing reported", {1920, 1080, {}, {}}, false, {}},
    {"every monitor off the screen", {1920, 1080, {primary(right_hd)}, {right_hd}}, false, {}},
};

TEST(MonitorChoice, TakesThePrimaryElseTheFirstXineramaScreenWithinTheScreen)
{
    for (const choice_case &c : cases) {
        SCOPED_TRACE(c.name);
        monitor_area area = {-1, -1, -1, -1};
        ASSERT_EQ(choose_monitor(c.report, area), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(area.x, c.expected.x);
        EXPECT_EQ(area.y, c.expected.y);
        EXPECT_EQ(area.width, c.expected.width);
        EXPECT_EQ(area.height, c.expected.height);
    }
}

struct area_case {
    const char *name;
    monitor_area window;
    int extent_width, extent_height;
    monitor_area primary;
    int screen_width, screen_height;
    monitor_area expected;
};

const area_case area_cases[] = {
    {"full screen on the primary", right_hd, 3840, 1080, right_hd, 3840, 1080, {0, 0, 1920, 1080}},
    {"the whole screen without a manager: the primary in it",
     {0, 0, 3840, 1080},
     3840,
     1080,
     right_hd,
     3840,
     1080,
     {1920, 0, 1920, 1080}},
    {"a window smaller than the monitor: all of it",
     {460, 140, 1000, 800},
     1920,
     1080,
     left_hd,
     1920,
     1080,
     {0, 0, 1000, 800}},
    {"below a title bar, its bottom off the screen: what shows",
     {1920, 37, 1920, 1080},
     3840,
     1080,
     right_hd,
     3840,
     1080,
     {0, 0, 1920, 1043}},
    {"larger than the library's screen: as far as that reaches",
     {0, 0, 1920, 1080},
     1366,
     768,
     left_hd,
     1920,
     1080,
     {0, 0, 1366, 768}},
    {"a window reaching past a screen that shrank",
     {0, 0, 3840, 1080},
     3840,
     1080,
     {0, 0, 1366, 768},
     1366,
     768,
     {0, 0, 1366, 768}},
    {"off the screen altogether: nothing",
     {4000, 0, 640, 480},
     1920,
     1080,
     left_hd,
     1920,
     1080,
     {0, 0, 0, 0}},
};

TEST(PictureArea, IsTheWindowOnTheScreenOrThePrimaryWhereTheWindowSpansMore)
{
    for (const area_case &c : area_cases) {
        SCOPED_TRACE(c.name);
        const monitor_area area = picture_area(c.window, c.extent_width, c.extent_height, c.primary,
                                               c.screen_width, c.screen_height);
        EXPECT_EQ(area.x, c.expected.x);
        EXPECT_EQ(area.y, c.expected.y);
        EXPECT_EQ(area.width, c.expected.width);
        EXPECT_EQ(area.height, c.expected.height);
    }
}

} // namespace
