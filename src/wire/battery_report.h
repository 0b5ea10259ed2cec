#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quillon {

// The text of a host-information message, the same both ways: battery percent, ",", "1" when
// charging, then "|" and a detail: our name when we send it, the phone's room when a phone does.
struct BatteryReport {
    // Our name is cut on whole characters to this many bytes.
    static constexpr size_t kMaxNameBytes = 40;

    std::optional<int64_t> battery; // percent, no range check
    bool charging = false;
    std::optional<std::string> detail; // everything after the first "|"; none without one

    // "<battery>,<1|0>" and "|<detail>" when there is one; nothing without a battery.
    std::optional<std::string> encode() const;
    // Our host information: the name cut to kMaxNameBytes.
    static std::string hostInformation(int64_t percent, bool charging, std::string_view name);
    // Split at the first "|"; the part before it split at every "," with empty pieces dropped:
    // the first piece is the battery when it is a whole decimal number, charging is whether the
    // second is exactly "1". Never fails: an unreadable part stays none (or not charging).
    static BatteryReport parse(std::string_view text);

    bool operator==(const BatteryReport&) const = default;
};

} // namespace quillon
