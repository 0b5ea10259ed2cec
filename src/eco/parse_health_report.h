#pragma once

#include "wire/eco_peer_health.h"

#include <map>
#include <string>
#include <string_view>

namespace quillon {

// The receive mixer's health report ("ip:rtt µs:loss ‰:jitter 0.1 ms:buffer ms:offset µs:stable:
// skew ppm" records joined by ";") as link quality per address. A record without exactly eight
// fields or with an unreadable round trip is skipped; another unreadable number reads as 0; a
// later record of the same address replaces an earlier one.
std::map<std::string, EcoPeerHealth> parseHealthReport(std::string_view text);

} // namespace quillon
