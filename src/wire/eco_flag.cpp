#include "wire/eco_flag.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace quillon {
namespace {

// Full Unicode lower-casing: besides ASCII it maps, for one, the Kelvin sign to "k", so a
// stored "CLOC\u212A" names "clock" just as the case-blind match of the names promises.
std::string lowerCased(const std::string& text)
{
    std::string lowered;
    icu::UnicodeString::fromUTF8(text).toLower(icu::Locale::getRoot()).toUTF8String(lowered);
    return lowered;
}

std::string_view trimmedOfSpacesAndTabs(std::string_view piece)
{
    const size_t first = piece.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return piece.substr(first, piece.find_last_not_of(" \t") - first + 1);
}

} // namespace

bool ecoFlag(const SettingsStore& settings, std::string_view name)
{
    const std::string flags = lowerCased(settings.text("eco_flags").value_or(std::string()));
    if (flags == "all")
        return true;
    std::string_view rest = flags;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        // Empty pieces are dropped before trimming, not after.
        if (!piece.empty() && trimmedOfSpacesAndTabs(piece) == name)
            return true;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace quillon
