/*
 * Checks where XdgUserFolders finds the documents folder, using a made-up environment and real
 * files in a temporary home. The lookup goes from the environment to the config folder, then to
 * user-dirs.dirs in it, and ends at Documents under the home when that file gives no usable entry.
 * The temporary folder is compared with the system's own.
 */
#include "platform/linux/xdg_user_folders.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace fs = std::filesystem;
using quillon::XdgUserFolders;
using quillon::test::TempFolder;

namespace {

XdgUserFolders withEnvironment(std::map<std::string, std::string> variables)
{
    // The map is captured by value because the returned object may call this after the function's
    // parameter is gone. An absent variable gives nullopt, which differs from one set to an empty
    // string.
    return XdgUserFolders([variables](const char* name) -> std::optional<std::string> {
        const auto found = variables.find(name);
        return found == variables.end() ? std::nullopt : std::optional(found->second);
    });
}

void writeFile(const fs::path& path, const std::string& text)
{
    fs::create_directories(path.parent_path());
    // The unnamed stream closes at the end of this statement, so the text is on disk before the
    // code under test reads it.
    std::ofstream(path) << text;
}

} // namespace

TEST(XdgUserFolders, HasNoDocumentsWithoutAHomeFolder)
{
    EXPECT_EQ(withEnvironment({}).documents(), std::nullopt);
    EXPECT_EQ(withEnvironment({ { "HOME", "" } }).documents(), std::nullopt);
}

TEST(XdgUserFolders, DocumentsComeFromUserDirsElseTheHomeFolder)
{
    struct Case {
        const char* what;
        std::string userDirs; // empty: no file
        std::string expected; // relative to HOME unless absolute
    };
    // Rows that expect Documents show entries being passed over. $HOMEDIR is one longer variable
    // name, not $HOME followed by DIR, so it is not expanded. In the escapes row the file holds
    // \$x inside the quotes, which stands for a literal $x.
    const Case cases[] = {
        { "no file", "", "Documents" },
        { "home-relative entry", "# comment\nXDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n", "Docs" },
        { "absolute entry, indented", "  XDG_DOCUMENTS_DIR=\"/srv/papers\"\n", "/srv/papers" },
        { "shell escapes", "XDG_DOCUMENTS_DIR=\"$HOME/My \\\"Docs\\\" \\$x\"\n", "My \"Docs\" $x" },
        { "the last entry wins", "XDG_DOCUMENTS_DIR=\"$HOME/A\"\nXDG_DOCUMENTS_DIR=\"$HOME/B\"\n", "B" },
        { "commented out", "#XDG_DOCUMENTS_DIR=\"/srv/papers\"\n", "Documents" },
        { "relative entry ignored", "XDG_DOCUMENTS_DIR=\"Docs\"\n", "Documents" },
        { "other variable than HOME", "XDG_DOCUMENTS_DIR=\"$HOMEDIR/Docs\"\n", "Documents" },
        { "other folders only", "XDG_MUSIC_DIR=\"$HOME/Music\"\n", "Documents" },
        { "no closing quote", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\n", "Documents" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempFolder home;
        const fs::path config = home.path() / "config";
        // Without a file the config folder is not even created, so a missing folder is covered
        // too.
        if (!c.userDirs.empty())
            writeFile(config / "user-dirs.dirs", c.userDirs);
        const auto folders = withEnvironment({ { "HOME", home.path().string() },
                                               { "XDG_CONFIG_HOME", config.string() } });
        const fs::path expected = c.expected.starts_with('/') ? fs::path(c.expected)
                                                               : home.path() / c.expected;
        EXPECT_EQ(folders.documents(), expected);
    }
}

TEST(XdgUserFolders, ConfigFolderDefaultsToDotConfigAlsoForARelativeSetting)
{
    TempFolder home;
    writeFile(home.path() / ".config" / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Papers\"\n");
    // Papers differs from the fallback name Documents, so a match proves that the file under
    // .config was read.
    for (const char* configHome : { "", "relative/config" }) {
        SCOPED_TRACE(configHome);
        const auto folders = withEnvironment({ { "HOME", home.path().string() },
                                               { "XDG_CONFIG_HOME", configHome } });
        EXPECT_EQ(folders.documents(), home.path() / "Papers");
    }
    // Here the variable is absent altogether, not just empty.
    EXPECT_EQ(withEnvironment({ { "HOME", home.path().string() } }).documents(), home.path() / "Papers");
}

TEST(XdgUserFolders, TemporaryIsTheSystemTemporaryFolder)
{
    EXPECT_EQ(XdgUserFolders().temporary(), fs::temp_directory_path());
}
