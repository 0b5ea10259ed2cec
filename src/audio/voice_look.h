#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quillon {

// A voice preset of the output chain; its raw value is the name shown and stored.
class VoiceLook {
public:
    enum Value : uint8_t { natural, room, hall, echo, chipmunk, deep, telephone };

    // Converts both ways like the enumeration, so `VoiceLook::hall`, `look == VoiceLook::echo`
    // and `switch (look)` read naturally.
    constexpr VoiceLook(Value value) : m_value(value) {}
    constexpr operator Value() const { return m_value; }

    // None for any text that names no look.
    static std::optional<VoiceLook> fromRawValue(std::string_view rawValue);
    std::string_view rawValue() const;
    // Every look in display order.
    static constexpr std::array<VoiceLook, 7> allCases() {
        return {natural, room, hall, echo, chipmunk, deep, telephone};
    }

private:
    Value m_value;
};

} // namespace quillon
