#pragma once

#include <filesystem>
#include <string_view>

namespace quillon {

// The user's configuration folder from the values of XDG_CONFIG_HOME and HOME ("" when unset):
// XDG_CONFIG_HOME when it is absolute (a relative one is invalid and ignored), else
// $HOME/.config; empty when neither gives one.
std::filesystem::path xdgConfigHome(std::string_view configHome, std::string_view home);

// The same from the process environment.
std::filesystem::path xdgConfigHome();

} // namespace quillon
