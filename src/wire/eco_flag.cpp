#include "wire/eco_flag.h"

#include "platform/ascii_text.h"
#include "wire/eco_settings_keys.h"
#include "wire/utf8_text.h"

namespace quillon {

bool ecoFlag(const SettingsStore& settings, std::string_view name)
{
    // Full Unicode lower-casing: a stored "CLOC\u212A" (Kelvin sign) names "clock" just as the
    // case-blind match of the names promises.
    const std::string flags = lowercased(SettingsKeys::ecoFlags.read(settings));
    if (flags == "all")
        return true;
    std::string_view rest = flags;
    while (!rest.empty()) {
        const size_t comma = rest.find(',');
        const std::string_view piece = rest.substr(0, comma);
        // Empty pieces are dropped before trimming, not after.
        if (!piece.empty() && trimmedSpacesAndTabs(piece) == name)
            return true;
        if (comma == std::string_view::npos)
            break;
        rest.remove_prefix(comma + 1);
    }
    return false;
}

} // namespace quillon
