#pragma once

#include "platform/clock.h"

#include <cstdint>
#include <string>

namespace quillon {

// A pending request of a phone to play on this desktop. Identity: `ip`.
struct IncomingRequest {
    std::string ip;
    uint16_t port = 0;  // where the answer goes
    std::string name;   // as resolved at admission; shown as plain text
    std::string kind;   // as the phone sent it ("music", "voice", anything); "" when raised by audio
    WallTime since = 0; // when it was listed

    bool operator==(const IncomingRequest&) const = default;
};

} // namespace quillon
