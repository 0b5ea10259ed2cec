/*
 * Maps looks to their stored names and back through one table.
 */
#include "audio/voice_look.h"

namespace quillon {

namespace {
// Indexed by the enum's value, so the order must match Value: echo is 3 and gives "Echo".
constexpr std::string_view kRawValues[] = {"Natural",  "Room", "Hall",     "Echo",
                                           "Chipmunk", "Deep", "Telephone"};
} // namespace

std::optional<VoiceLook> VoiceLook::fromRawValue(std::string_view rawValue) {
    for (VoiceLook look : allCases()) {
        if (look.rawValue() == rawValue) {
            return look;
        }
    }
    return std::nullopt;
}

std::string_view VoiceLook::rawValue() const {
    return kRawValues[m_value];
}

} // namespace quillon
