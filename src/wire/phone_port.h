#pragma once

#include <cstdint>

namespace quillon {

// The protocol's one UDP port: every phone listens on it, invitations and answers go to it
// whatever port a datagram came from, and the desktop binds it when it is free.
inline constexpr uint16_t kPhonePort = 8765;

} // namespace quillon
