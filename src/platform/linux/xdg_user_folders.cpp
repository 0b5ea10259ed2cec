/*
 * Finds the user's documents folder and the temporary folder. documents() takes the home folder
 * first, then the configuration folder, scans user-dirs.dirs there and falls back to a fixed name
 * under home. Its variables come through m_environment, while temporary() asks the standard
 * library. Nothing is cached, so each documents() call with a home reads the file again.
 */
#include "platform/linux/xdg_user_folders.h"

#include "platform/linux/xdg_config_home.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>
#include <system_error>

namespace quillon {

namespace {

// The value of XDG_DOCUMENTS_DIR in a user-dirs.dirs file: a line XDG_DOCUMENTS_DIR="$HOME/x"
// or XDG_DOCUMENTS_DIR="/x", the text inside the quotes shell-escaped. The last such line wins,
// as it would when the file is sourced.
std::optional<std::filesystem::path> documentsEntry(const std::filesystem::path& file,
                                                    const std::string& home)
{
    std::ifstream in(file);
    std::optional<std::filesystem::path> found;
    constexpr std::string_view key = "XDG_DOCUMENTS_DIR=\"";
    constexpr std::string_view homeVariable = "$HOME";
    // A file that can't be opened gives no lines, so the result is none.
    for (std::string line; std::getline(in, line);) {
        std::string_view rest = line;
        // On a blank line the search gives npos, which min() cuts to the line's length.
        rest.remove_prefix(std::min(rest.find_first_not_of(" \t"), rest.size()));
        if (!rest.starts_with(key))
            continue;
        rest.remove_prefix(key.size());
        // The last quote closes the value, so an escaped quote inside it doesn't end it early.
        const size_t close = rest.rfind('"');
        if (close == std::string_view::npos)
            continue;
        rest = rest.substr(0, close);
        std::string value;
        // The name must end here: "$HOMEX/a" is not under home and, lacking a leading slash, is
        // skipped.
        if (rest.starts_with(homeVariable)
            && (rest.size() == homeVariable.size() || rest[homeVariable.size()] == '/')) {
            value = home;
            rest.remove_prefix(homeVariable.size());
        } else if (!rest.starts_with('/')) {
            continue;
        }
        for (size_t i = 0; i < rest.size(); ++i) {
            if (rest[i] == '\\' && i + 1 < rest.size())
                ++i;
            value += rest[i];
        }
        found = value;
    }
    return found;
}

} // namespace

XdgUserFolders::XdgUserFolders()
    : XdgUserFolders([](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    })
{
}

XdgUserFolders::XdgUserFolders(Environment environment) : m_environment(std::move(environment)) {}

std::optional<std::filesystem::path> XdgUserFolders::documents() const
{
    const std::optional<std::string> home = m_environment("HOME");
    // An empty HOME counts as unset, or the fallback would be the relative path "Documents".
    if (!home || home->empty())
        return std::nullopt;
    const std::filesystem::path config = xdgConfigHome(m_environment("XDG_CONFIG_HOME").value_or(""), *home);
    if (auto entry = documentsEntry(config / "user-dirs.dirs", *home))
        return entry;
    return std::filesystem::path(*home) / "Documents";
}

std::filesystem::path XdgUserFolders::temporary() const
{
    std::error_code error;
    std::filesystem::path folder = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : folder;
}

} // namespace quillon
