#pragma once

#include "ui/theme.h"

#include <optional>
#include <string>
#include <vector>

namespace quillon {

// The launch argument "-AppleInterfaceStyle": the first occurrence counts; the word after it
// forces dark when it is exactly "Dark" and light otherwise. None (follow the desktop) without
// the argument, or when it is the last one.
std::optional<Appearance> appearanceArgument(const std::vector<std::string>& arguments);

} // namespace quillon
