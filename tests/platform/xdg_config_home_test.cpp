/*
 * Checks how xdgConfigHome picks a folder from two settings passed as plain arguments, without
 * touching the process environment. A relative setting counts as if it were empty, and with no
 * home to fall back on the result is an empty path.
 */
#include "platform/linux/xdg_config_home.h"

#include <gtest/gtest.h>

TEST(XdgConfigHome, AnAbsoluteSettingElseHomeDotConfigElseNothing)
{
    struct Case {
        const char* configHome;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        { "/etc/xdg-user", "/home/a", "/etc/xdg-user" },
        { "/etc/xdg-user", "", "/etc/xdg-user" },
        { "relative/config", "/home/a", "/home/a/.config" },
        { "", "/home/a", "/home/a/.config" },
        { "relative/config", "", "" },
        { "", "", "" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(quillon::xdgConfigHome(c.configHome, c.home), std::filesystem::path(c.expected))
            << "XDG_CONFIG_HOME=" << c.configHome << " HOME=" << c.home;
}
