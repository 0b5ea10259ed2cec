#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quillon::Eco {

// A state-sync text: a register digest "d|digest|count" (count in decimal), a pull of some
// keys "r|k1,k2" or a pull of everything "r|*".
struct StateMessage {
    struct Digest {
        std::string digest; // 1 to 8 base-36 digits
        int count = 0; // registers summarised, 0 to 64
        bool operator==(const Digest&) const = default;
    };
    struct Pull {
        std::vector<std::string> keys; // in the sender's order, repeats kept
        bool operator==(const Pull&) const = default;
    };
    struct PullAll {
        bool operator==(const PullAll&) const = default;
    };

    std::variant<Digest, Pull, PullAll> message;

    // Nothing when a field breaks its rule.
    std::optional<std::string> encode() const;

    bool operator==(const StateMessage&) const = default;
};

// Nothing unless the text is exactly one of the three forms ("D" or "R" are refused).
std::optional<StateMessage> parseStateMessage(std::string_view text);

} // namespace quillon::Eco
