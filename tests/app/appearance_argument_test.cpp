#include "app/appearance_argument.h"

#include <gtest/gtest.h>

namespace quillon {
namespace {

TEST(AppearanceArgument, FirstOccurrenceAndExactDarkDecide)
{
    struct Case {
        std::vector<std::string> arguments;
        std::optional<Appearance> expected;
    };
    const Case cases[] = {
        { { "quillon", "-AppleInterfaceStyle", "Dark" }, Appearance::dark },
        { { "quillon", "-AppleInterfaceStyle", "dark" }, Appearance::light },
        { { "quillon", "-AppleInterfaceStyle", "Light" }, Appearance::light },
        { { "quillon", "-AppleInterfaceStyle", "" }, Appearance::light },
        { { "quillon", "-tab", "2", "-AppleInterfaceStyle", "Dark", "-x" }, Appearance::dark },
        { { "quillon", "-AppleInterfaceStyle" }, std::nullopt },
        { { "quillon" }, std::nullopt },
        { {}, std::nullopt },
        { { "quillon", "-appleinterfacestyle", "Dark" }, std::nullopt },
        { { "quillon", "-AppleInterfaceStyle", "Light", "-AppleInterfaceStyle", "Dark" }, Appearance::light },
        { { "quillon", "-AppleInterfaceStyle", "Dark", "-AppleInterfaceStyle", "Light" }, Appearance::dark },
        // The first occurrence is the last argument: nothing forced, the second one is not looked at.
        { { "quillon", "x", "-AppleInterfaceStyle" }, std::nullopt },
        // The word after the first occurrence is taken even when it is the argument's own name.
        { { "quillon", "-AppleInterfaceStyle", "-AppleInterfaceStyle", "Dark" }, Appearance::light },
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& argument : c.arguments)
            joined += "[" + argument + "]";
        EXPECT_EQ(appearanceArgument(c.arguments), c.expected) << joined;
    }
}

} // namespace
} // namespace quillon
