/*
 * Picks the folder in a function of two strings alone, which the overload without arguments feeds
 * from the process environment.
 */
#include "platform/linux/xdg_config_home.h"

#include <cstdlib>

namespace quillon {

std::filesystem::path xdgConfigHome(std::string_view configHome, std::string_view home)
{
    if (configHome.starts_with('/'))
        return configHome;
    if (!home.empty())
        return std::filesystem::path(home) / ".config";
    return {};
}

std::filesystem::path xdgConfigHome()
{
    const auto variable = [](const char* name) {
        // A string_view must not be built from null, so an unset variable becomes "".
        const char* value = std::getenv(name);
        return std::string_view(value != nullptr ? value : "");
    };
    return xdgConfigHome(variable("XDG_CONFIG_HOME"), variable("HOME"));
}

} // namespace quillon
