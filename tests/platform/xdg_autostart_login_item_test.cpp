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
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "autostart" / "quillon.desktop.tmp"));
    EXPECT_EQ(item.setEnabled(false), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
    EXPECT_EQ(item.setEnabled(false), std::nullopt); // already off
}

TEST(XdgAutostartLoginItem, AnUnwritableFolderIsReported)
{
    TempFolder folder;
    std::ofstream(folder.path() / "autostart") << "a file where the folder should be";
    XdgAutostartLoginItem item(folder.path() / "autostart", "quillon");
    EXPECT_NE(item.setEnabled(true), std::nullopt);
    EXPECT_FALSE(item.isEnabled());
}
