/*
 * Switches the login item on and off in a temporary folder and checks both the quillon.desktop
 * file it leaves there and what isEnabled then reports. setEnabled gives nullopt on success and a
 * value on failure. Some tests write the entry themselves first, to show that the state is read
 * from the file's contents and not just from its presence.
 */
#include "platform/linux/xdg_autostart_login_item.h"
#include "support/temp_folder.h"
#include "support/test_signals.h"

#include <gtest/gtest.h>

#include <fstream>

using quillon::XdgAutostartLoginItem;
using quillon::test::TempFolder;
using quillon::test::fileContents;

TEST(XdgAutostartLoginItem, EnablingWritesTheEntryAndDisablingRemovesIt)
{
    TempFolder folder;
    XdgAutostartLoginItem item(folder.path() / "autostart", "/opt/my apps/quillon");
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(item.setEnabled(true), std::nullopt);
    EXPECT_TRUE(item.isEnabled());
    const std::string entry = fileContents(folder.path() / "autostart" / "quillon.desktop");
    EXPECT_NE(entry.find("Exec=\"/opt/my apps/quillon\"\n"), std::string::npos) << entry;
    // No temporary file may stay beside the finished entry.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "autostart" / "quillon.desktop.tmp"));
    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(item.setEnabled(false), std::nullopt); // already off
}

TEST(XdgAutostartLoginItem, AnUnwritableFolderIsReported)
{
    TempFolder folder;
    // A regular file takes the folder's name, so the folder cannot be created and the entry has no
    // place to go.
    std::ofstream(folder.path() / "autostart") << "a file where the folder should be";
    XdgAutostartLoginItem item(folder.path() / "autostart", "quillon");
    EXPECT_NE(item.setEnabled(true), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
}

TEST(XdgAutostartLoginItem, ProgramPathsAreQuotedAndEscapedForTheExecKey)
{
    // Two layers of escaping add up here. Quoting turns a double quote into backslash and quote,
    // then the desktop file's string rules double that backslash, so the file holds two
    // backslashes before the quote. A single backslash becomes four in the same way. A percent
    // sign is doubled because Exec uses it for field codes.
    const struct {
        const char* program;
        const char* exec;
    } cases[] = {
        { "/usr/bin/quillon", "/usr/bin/quillon" },
        { "/opt/a\"b", "\"/opt/a\\\\\"b\"" },
        { "/opt/a`b$c", "\"/opt/a\\\\`b\\\\$c\"" },
        { "/opt/a\\b", "\"/opt/a\\\\\\\\b\"" },
        { "/opt/100%", "\"/opt/100%%\"" },
        { "/opt/a\nHidden=true", "\"/opt/a\\nHidden=true\"" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        TempFolder folder;
        XdgAutostartLoginItem item(folder.path(), c.program);
        ASSERT_EQ(item.setEnabled(true), std::nullopt);
        const std::string entry = fileContents(folder.path() / "quillon.desktop");
        // The newlines on both sides pin the whole line, so nothing extra may stand before or
        // after the value.
        EXPECT_NE(entry.find(std::string("\nExec=") + c.exec + "\n"), std::string::npos) << entry;
        // For the path with a line break this shows that its Hidden=true stayed inside the Exec
        // value and did not become a key.
        EXPECT_TRUE(item.isEnabled());
    }
}

TEST(XdgAutostartLoginItem, AnEntryTheDesktopSwitchedOffIsNotEnabledUntilSwitchedOnAgain)
{
    const char* switchedOff[] = {
        "[Desktop Entry]\nType=Application\nExec=quillon\nHidden=true\n",
        "[Desktop Entry]\nExec=quillon\nX-GNOME-Autostart-enabled = false\n",
    };
    for (const char* text : switchedOff) {
        SCOPED_TRACE(text);
        TempFolder folder;
        std::ofstream(folder.path() / "quillon.desktop") << text;
        XdgAutostartLoginItem item(folder.path(), "quillon");
        EXPECT_FALSE(item.isEnabled());
        // The file already exists here, so enabling has to change its contents rather than stop at
        // finding it.
        EXPECT_EQ(item.setEnabled(true), std::nullopt);
        EXPECT_TRUE(item.isEnabled());
    }
    // The same keys in another group, or with other values, leave it on.
    TempFolder folder;
    std::ofstream(folder.path() / "quillon.desktop")
        << "[Desktop Entry]\nExec=quillon\nHidden=false\n[Desktop Action x]\nHidden=true\n";
    EXPECT_TRUE(XdgAutostartLoginItem(folder.path(), "quillon").isEnabled());
}
