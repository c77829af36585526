// The choice of monitor over the geometry X servers report: desktops of one, two and no
// monitors, with and without a primary one, and monitors that lie partly or wholly off the
// screen.
#include "app/monitor.h"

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

const choice_case cases[] = {
    {"one monitor, the whole screen", {1920, 1080, {left_hd}, 0, {left_hd}}, true, left_hd},
    {"primary on the left",
     {3840, 1080, {left_hd, right_hd}, 0, {left_hd, right_hd}},
     true,
     left_hd},
    // Xinerama lists the primary first, so only RandR tells this one apart.
    {"primary on the right",
     {3840, 1080, {left_hd, right_hd}, 1, {right_hd, left_hd}},
     true,
     right_hd},
    {"primary below a smaller one",
     {1920, 2104, {{320, 0, 1280, 1024}, {0, 1024, 1920, 1080}}, 1, {}},
     true,
     {0, 1024, 1920, 1080}},
    {"no primary: the first Xinerama screen",
     {3840, 1080, {left_hd, right_hd}, -1, {right_hd, left_hd}},
     true,
     right_hd},
    {"no primary and no Xinerama: the first monitor",
     {3840, 1080, {right_hd, left_hd}, -1, {}},
     true,
     right_hd},
    {"no RandR monitors: the first Xinerama screen",
     {3200, 1200, {}, -1, {{1600, 0, 1600, 1200}, {0, 0, 1600, 1200}}},
     true,
     {1600, 0, 1600, 1200}},
    // Xvfb with +xinerama and two screens puts both heads at the origin.
    {"Xinerama heads on top of each other",
     {1280, 1024, {}, -1, {{0, 0, 1280, 1024}, {0, 0, 1280, 1024}}},
     true,
     {0, 0, 1280, 1024}},
    {"clones: the primary of two at one place",
     {1920, 1080, {left_hd, {0, 0, 1280, 1024}}, 1, {}},
     true,
     {0, 0, 1280, 1024}},
    // A monitor set by hand (xrandr --setmonitor) may reach past the screen or miss it.
    {"primary reaching past the screen: only its part on the screen",
     {3000, 1080, {left_hd, right_hd}, 1, {}},
     true,
     {1920, 0, 1080, 1080}},
    {"primary off the screen: the next one",
     {1920, 1080, {right_hd, left_hd}, 0, {}},
     true,
     left_hd},
    {"a monitor of no size: the next one",
     {1920, 1080, {{0, 0, 0, 0}, left_hd}, 0, {}},
     true,
     left_hd},
    {"nothing reported", {1920, 1080, {}, -1, {}}, false, {}},
    {"every monitor off the screen", {1920, 1080, {right_hd}, 0, {right_hd}}, false, {}},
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

} // namespace
