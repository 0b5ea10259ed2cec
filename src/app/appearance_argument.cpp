/*
 * Finds the word by exact match and compares its value case-sensitively, so "dark" gives light;
 * the end check guards reading the next word.
 */
#include "app/appearance_argument.h"

#include <algorithm>

namespace quillon {

std::optional<Appearance> appearanceArgument(const std::vector<std::string>& arguments)
{
    const auto found = std::find(arguments.begin(), arguments.end(), "-AppleInterfaceStyle");
    if (found == arguments.end() || found + 1 == arguments.end())
        return std::nullopt;
    return *(found + 1) == "Dark" ? Appearance::dark : Appearance::light;
}

} // namespace quillon
